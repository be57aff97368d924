// File-system helpers of the watch folder: path texts, PDF names, directory listings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/atomic_write.h"
#include "support/result.h"

namespace quorvel::watch_folder {

// The path's bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// True when the text after the last "." is "pdf" in any ASCII case and the name has a stem before that dot
// (so "a.PDF" is a PDF name, and "pdf", ".pdf" and "a.pdf.txt" are not).
[[nodiscard]] bool has_pdf_extension(std::string_view file_name);

// The names in a directory in the order the system lists them, "." and ".." left out. The error, when the
// directory cannot be opened, is the operating system's text; a failure partway ends the list there.
[[nodiscard]] Result<std::vector<std::string>> list_directory_names(const std::filesystem::path& directory);

// True when the path is a regular file, following symbolic links.
[[nodiscard]] bool is_regular_file_following_links(const std::filesystem::path& path);

// Exports and the manifest are replaced atomically, as the save command's files are.
using atomic_write::replace_file_contents;

}  // namespace quorvel::watch_folder
