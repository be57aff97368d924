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
inline constexpr const char* kPathHoldsNul = "the path holds a NUL character (U+0000)";
inline constexpr const char* kLargerThanBound = "the file is larger than the bound given for it";
inline constexpr uint64_t kNoSizeBound = UINT64_MAX;

// The system reads a path only up to its first NUL, so a path holding one would name another file: every
// function here that takes a path refuses it with kPathHoldsNul before touching anything.
[[nodiscard]] inline bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// The whole contents of the regular file at `path`. The file is opened without waiting, so a FIFO or a device
// standing at the path is never waited on, and what was opened must be a regular file: anything else (a FIFO,
// a device, a directory, a final symbolic link when links are refused) fails with "not a regular file".
// A file larger than `max_bytes` when opened fails with kLargerThanBound before any memory is taken for it.
// Other errors are the operating system's text. Memory running out while the file is read is thrown
// (std::bad_alloc), as from any allocation.
[[nodiscard]] Result<std::string> read_regular_file(const std::filesystem::path& path, FinalLink link,
                                                    uint64_t max_bytes = kNoSizeBound);

// Regular-file check of a path another reader will open by name: the path is opened as read_regular_file opens
// it and looked at. "not a regular file" (or kPathHoldsNul) when something else stands there; a path that
// cannot be opened passes, for the reader to report in its own words.
[[nodiscard]] Status refuse_other_than_regular_file(const std::filesystem::path& path);

// Creates the file at `path`, which must not exist yet, readable and writable by this user only, and writes
// `bytes` to it. The error is the operating system's text.
[[nodiscard]] Status write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quorvel::files
