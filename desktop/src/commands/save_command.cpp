// The save command: statement, format, the file in memory, then the folders and the atomic write.
#include "commands/save_command.h"

#include <sys/stat.h>

#include <cerrno>

#include "export/dispatch.h"
#include "statement/types_json.h"
#include "support/atomic_write.h"
#include "support/process.h"
#include "support/regular_file.h"
#include "support/sha256.h"
#include "support/text.h"

namespace quorvel::commands {
namespace {

bool names_a_directory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Status create_directory_tree(const std::filesystem::path& directory) {
  if (files::holds_nul(directory.native())) return Error{files::kPathHoldsNul};
  if (directory.empty() || ::mkdir(directory.c_str(), 0777) == 0) return ok_status();
  int error_number = errno;
  if (error_number == ENOENT && directory.has_relative_path() && directory.parent_path() != directory) {
    if (Status s = create_directory_tree(directory.parent_path()); !s) return s;
    if (::mkdir(directory.c_str(), 0777) == 0) return ok_status();
    error_number = errno;
  }
  // Also a directory made meanwhile by someone else, and a path that ends in "." or "..".
  if (names_a_directory(directory)) return ok_status();
  // Something other than a folder stands where the folder belongs: say that, not mkdir's "File exists".
  if (error_number == EEXIST) error_number = ENOTDIR;
  return Error{process::os_error_text(error_number)};
}

Result<NativeSaveExportReceipt> native_save_export(std::string_view statement_json, std::string_view format,
                                                   std::string_view output_path) {
  const Result<types::StatementResult> statement = types_json::parse_statement_result(statement_json);
  if (!statement) return Error{"Invalid StatementResult JSON: " + statement.error()};
  const std::string format_id = text::ascii_lower(text::trim(format));
  const std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(format_id);
  if (!chosen) return Error{"Unsupported export format '" + format_id + "'"};
  const Result<exporter::ExportedFile> file = exporter::export_statement(*statement, *chosen);
  if (!file) return Error{file.error()};

  const std::string path_text(text::trim(output_path));
  const std::filesystem::path path(path_text);
  // Refused before a folder is made for a file that could never be written.
  if (Status s = atomic_write::check_target_name(path); !s) {
    return Error{"Failed to save export to '" + path_text + "': " + s.error()};
  }
  if (Status s = create_directory_tree(path.parent_path()); !s) {
    return Error{"Failed to create parent directory: " + s.error()};
  }
  if (Status s = atomic_write::replace_file_contents(path, file->bytes); !s) {
    return Error{"Failed to save export to '" + path_text + "': " + s.error()};
  }
  NativeSaveExportReceipt receipt;
  receipt.format = format_id;
  receipt.output_path = path_text;
  receipt.filename = file->filename;
  receipt.byte_size = file->bytes.size();
  receipt.sha256 = sha256::to_hex(sha256::digest(file->bytes));
  receipt.exported_count = file->exported_count;
  receipt.total_count = file->total_count;
  return receipt;
}

}  // namespace quorvel::commands
