// native_save_export: a statement from the page written in one export format to a path the user chose.
#pragma once

#include <filesystem>
#include <string_view>

#include "commands/answers.h"
#include "support/result.h"

namespace quorvel::commands {

// In this order: the statement is read ("Invalid StatementResult JSON: {}"), the format trimmed, ASCII-lowered
// and looked up ("Unsupported export format '{}'"), the file made in memory (the workbook's refusal answered as
// it is), a path whose text cannot name a file refused ("Failed to save export to '{}': {}": a NUL character,
// or "Is a directory" for a last part "/", "." or ".."), the missing folders of the trimmed path created ("Failed to create parent directory: {}"), and the
// file replaced atomically ("Failed to save export to '{}': {}"): after a failure the old file is whole and no
// temporary file remains. A relative path counts from the current directory.
[[nodiscard]] Result<NativeSaveExportReceipt> native_save_export(std::string_view statement_json,
                                                                 std::string_view format, std::string_view output_path);

// Creates the directory and every missing ancestor; existing directories are fine. The error is the operating
// system's text, for the first directory that cannot be made ("Not a directory" under a file).
[[nodiscard]] Status create_directory_tree(const std::filesystem::path& directory);

}  // namespace quorvel::commands
