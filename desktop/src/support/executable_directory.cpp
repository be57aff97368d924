// The running executable's folder, from /proc/self/exe.
#include "support/executable_directory.h"

#include <unistd.h>

#include <filesystem>

namespace quorvel::support {

std::string executable_directory() {
  std::string target(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
  // A link text that fills all 4096 bytes may have been cut short, so it is treated like a failure
  // and yields the empty string.
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return {};
  // readlink adds no terminating NUL, so the returned length marks where the name ends.
  target.resize(static_cast<size_t>(length));
  return std::filesystem::path(target).parent_path().string();
}

}  // namespace quorvel::support
