// File-system helpers of the watch folder: path texts, PDF names, whole-file writes that replace atomically.
#include "watch/watch_folder_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include "support/process.h"
#include "support/text.h"

namespace quorvel::watch_folder {

namespace {

using process::os_error_text;

// Distinct temporary names within this process; the process id keeps them apart from other processes.
std::atomic<uint64_t> temporary_counter{0};

// Closes the descriptor and removes the temporary file unless the write got as far as the rename.
struct TemporaryFile {
  std::filesystem::path path;
  int fd = -1;
  bool keep = false;
  ~TemporaryFile() {
    if (fd >= 0) ::close(fd);
    if (!keep && !path.empty()) ::unlink(path.c_str());
  }
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ok_status();
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return text::sanitize_utf8(path.native()); }

bool has_pdf_extension(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return text::ascii_lower(file_name.substr(dot + 1)) == "pdf";
}

Result<std::vector<std::string>> list_directory_names(const std::filesystem::path& directory) {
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

bool is_regular_file_following_links(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes) {
  // The temporary name does not grow with the target's name, so a long target name cannot make it too long;
  // it starts with "." and does not end in ".pdf", so an inbox that is also the output never takes it.
  const std::filesystem::path directory = target.parent_path();
  TemporaryFile temporary;
  for (;;) {
    const std::string name = ".quorvel-write-" + std::to_string(::getpid()) + "-" +
                             std::to_string(temporary_counter.fetch_add(1)) + ".tmp";
    std::filesystem::path candidate = directory.empty() ? std::filesystem::path(name) : directory / name;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary.path = std::move(candidate);
      temporary.fd = fd;
      break;
    }
    if (errno != EEXIST) return Error{os_error_text(errno)};
  }
  if (Status s = write_all(temporary.fd, bytes); !s) return s;
  if (::fsync(temporary.fd) != 0) return Error{os_error_text(errno)};
  const int fd = temporary.fd;
  temporary.fd = -1;
  if (::close(fd) != 0) return Error{os_error_text(errno)};
  if (::rename(temporary.path.c_str(), target.c_str()) != 0) return Error{os_error_text(errno)};
  temporary.keep = true;
  return ok_status();
}

}  // namespace quorvel::watch_folder
