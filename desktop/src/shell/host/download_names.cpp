// Download file names and their claim in the download folder.
#include "shell/host/download_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel::shell {
namespace {

// Names longer than 200 bytes are cut. Reservation tries the plain name, then " (1)" through "
// (9999)".
constexpr size_t kMaxNameBytes = 200;
constexpr int kMaxAttempts = 10000;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut(std::string_view text, size_t limit) {
  // Walks back from `limit` while the byte there continues a UTF-8 sequence, so the cut lands at a
  // sequence start; e.g. "é" (C3 A9) with limit 1 sees A9 at index 1 and gives "".
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && is_continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

// The prefix check is case-sensitive.
bool download_allowed(std::string_view uri) { return uri.starts_with("blob:") || uri.starts_with("data:"); }

std::string download_file_name(std::string_view suggested) {
  const size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    // Drops bytes below 0x20 and 0x7f but keeps bytes from 0x80 up, so UTF-8 text survives.
    if (byte >= 0x20 && byte != 0x7f) name += c;
  }
  // Blanks and dots are stripped from both ends; e.g. " ..report.pdf. " becomes "report.pdf".
  const size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "download";
  name.erase(0, first);  // no hidden files, no names that begin with a blank
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty() || name == "." || name == "..") return "download";
  if (name.size() <= kMaxNameBytes) return name;
  // The extension is kept only if its dot is not first and it is at most 16 bytes with the dot;
  // e.g. a 300-byte name ending ".pdf" gives the first 196 bytes of the stem plus ".pdf".
  const size_t dot = name.rfind('.');
  const std::string extension =
      (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) ? name.substr(dot) : std::string();
  return std::string(
             cut(std::string_view(name).substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size())) +
         extension;
}

std::string download_failure_text(const std::string& directory, std::string_view reason) {
  return "Cannot save the download in " + directory + ": " + std::string(reason);
}

Result<std::string> reserve_download_path(const std::string& directory, std::string_view file_name) {
  // The split is at the last dot, so "archive.tar.gz" becomes "archive.tar (1).gz"; a name with a
  // leading dot gets its number at the end.
  const size_t dot = file_name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_extension ? file_name.substr(0, dot) : file_name;
  const std::string_view extension = has_extension ? file_name.substr(dot) : std::string_view();
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::string name(stem);
    if (attempt > 0) name += " (" + std::to_string(attempt) + ")";
    name += extension;
    const std::string path = directory + "/" + name;
    // O_EXCL makes open fail with EEXIST when the name exists, so checking and creating are one
    // step. The file is left empty for the download to write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Any failure other than a taken name ends the search at once, with the system's reason.
    if (errno != EEXIST) {
      return make_error(download_failure_text(directory, std::strerror(errno)));
    }
  }
  return make_error(download_failure_text(directory, "every name like " + std::string(file_name) + " is taken"));
}

}  // namespace quorvel::shell
