// Whole-file reads that never wait on a FIFO or a device and never read one without end; private new files.
#include "support/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/process.h"

namespace quorvel::files {
namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, FinalLink link, uint64_t max_bytes) {
  if (holds_nul(path.native())) return make_error(kPathHoldsNul);
  // O_NONBLOCK: opening a FIFO without a writer, or a device that waits for a carrier, returns at once.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::refuse) flags |= O_NOFOLLOW;
  Descriptor file;
  file.fd = ::open(path.c_str(), flags);
  if (file.fd < 0) {
    const int error = errno;
    if (error == ELOOP && link == FinalLink::refuse) return make_error(kNotARegularFile);
    return make_error(process::os_error_text(error));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return make_error(process::os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error(kNotARegularFile);
  // Only the size the file had when it was opened is read: a file that grows meanwhile is read as it was, and
  // a file of the kernel's that calls itself regular while it has no end (/proc/self/pagemap) yields nothing.
  const uint64_t stated = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  if (stated > max_bytes) return make_error(kLargerThanBound);
  const size_t size = static_cast<size_t>(stated);
  std::string bytes(size, '\0');
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::read(file.fd, bytes.data() + filled, size - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return make_error(process::os_error_text(errno));
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Status refuse_other_than_regular_file(const std::filesystem::path& path) {
  if (holds_nul(path.native())) return make_error(kPathHoldsNul);
  Descriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (file.fd < 0) return ok_status();
  struct stat info {};
  if (::fstat(file.fd, &info) == 0 && !S_ISREG(info.st_mode)) return make_error(kNotARegularFile);
  return ok_status();
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  if (holds_nul(path.native())) return make_error(kPathHoldsNul);
  Descriptor file;
  file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file.fd < 0) return make_error(process::os_error_text(errno));
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return make_error(process::os_error_text(errno));
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) return make_error(process::os_error_text(errno));
  return ok_status();
}

}  // namespace quorvel::files
