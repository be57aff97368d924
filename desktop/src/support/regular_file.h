// Whole-file reads that never wait on a FIFO or a device and never read one without end; private new files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace quorvel::files {

// Whether a symbolic link in the last place of the path is followed.
enum class FinalLink : uint8_t { follow, refuse };

inline constexpr const char* kNotARegularFile = "not a regular file";

// The whole contents of the regular file at `path`. The file is opened without waiting, so a FIFO or a device
// standing at the path is never waited on, and what was opened must be a regular file: anything else (a FIFO,
// a device, a directory, a final symbolic link when links are refused) fails with "not a regular file".
// Other errors are the operating system's text.
[[nodiscard]] Result<std::string> read_regular_file(const std::filesystem::path& path, FinalLink link);

// Creates the file at `path`, which must not exist yet, readable and writable by this user only, and writes
// `bytes` to it. The error is the operating system's text.
[[nodiscard]] Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvel::files
