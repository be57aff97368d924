// Whole-file writes that replace their target atomically: readers see the old file or the whole new one.
#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.h"

namespace quorvel::atomic_write {

// Writes `bytes` to a new file beside `target` (created exclusively, never an existing file), flushes it to
// the disk and renames it over `target`. A target that exists keeps its permission bits; a new one gets the
// usual mode for new files; a symbolic link is written through (the file it names is replaced, the link kept). On failure `target` is unchanged, the temporary file is removed and the error is
// the operating system's text (an empty target is "No such file or directory"; a directory, or a path ending in
// "/", "." or "..", "Is a directory"). Refused before anything is created: a target that is a FIFO, a device or
// a socket ("not a regular file": it stays as it is) and a path holding a NUL character. Whether the directory
// exists or the disk has room is the system's to say.
[[nodiscard]] Status replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// The refusals of replace_file_contents that depend on the path's text alone, for a caller that creates the
// target's folders first: a NUL character in it (files::kPathHoldsNul), a last part that names a folder ("/",
// "." or "..": "Is a directory").
[[nodiscard]] Status check_target_name(const std::filesystem::path& target);

// Writes all of `bytes` to an open file, resuming after interruptions and short writes. The error is the
// operating system's text ("File too large" past the file size limit, "No space left on device").
[[nodiscard]] Status write_all(int fd, std::string_view bytes);

// Holds every whole-file replacement of this process while it lives: it waits for the replacements under way to
// finish (each is one file written and renamed), and one that starts meanwhile waits until it is let go. Taken
// just before the process ends at once, so that ending leaves no half-written temporary file beside a target.
class WritesHeld {
 public:
  WritesHeld();
  ~WritesHeld();
  WritesHeld(const WritesHeld&) = delete;
  WritesHeld& operator=(const WritesHeld&) = delete;
};

}  // namespace quorvel::atomic_write
