// File-system helpers of the watch folder: path texts, PDF names, directory listings.
#include "watch/watch_folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include "support/process.h"
#include "support/regular_file.h"
#include "support/text.h"

namespace quorvel::watch_folder {

namespace {

using process::os_error_text;

}  // namespace

// Lossy, since two paths that differ only in invalid bytes give the same text. The result cannot
// be turned back into the path.
std::string path_text(const std::filesystem::path& path) { return text::sanitize_utf8(path.native()); }

bool has_pdf_extension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  // rfind takes the last dot. A dot at index 0 leaves no stem, so ".pdf" is rejected.
  if (dot == std::string_view::npos || dot == 0) return false;
  return text::ascii_lower(file_name.substr(dot + 1)) == "pdf";
}

Result<std::vector<std::string>> list_directory_names(const std::filesystem::path& directory) {
  // A NUL would cut the C string short and open a different directory, so such a path is refused
  // before opendir.
  if (files::holds_nul(directory.native())) return Error{files::kPathHoldsNul};
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return Error{os_error_text(errno)};
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  return names;
}

// Because stat follows links, a link to a regular file counts, while a dangling link or any stat
// failure gives false.
bool is_regular_file_following_links(const std::filesystem::path& path) {
  if (files::holds_nul(path.native())) return false;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace quorvel::watch_folder
