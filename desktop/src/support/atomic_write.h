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

// The first half of replace_file_contents, for a caller that writes several files as one step: the new file
// is written beside the target and flushed, with every refusal and error replace_file_contents has, but not yet
// renamed. put_in_place renames it over the target; a staged file dropped before that is removed, leaving the
// target as it was. So a caller stages every file first and puts them in place only once all are written: a
// full disk or any other failure while writing then changes none of the targets.
class ReplacementPass;
class StagedFile {
 public:
  StagedFile() = default;
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  [[nodiscard]] const std::filesystem::path& target() const { return target_; }

 private:
  void discard() noexcept;
  friend Result<StagedFile> stage_replacement(const ReplacementPass& held, const std::filesystem::path& target,
                                              std::string_view bytes);
  friend Status put_in_place(StagedFile& staged);

  std::filesystem::path temporary_;  // empty once renamed or removed
  std::filesystem::path target_;     // the file it replaces, links followed
};
[[nodiscard]] Result<StagedFile> stage_replacement(const std::filesystem::path& target, std::string_view bytes);
// The same for a caller that already holds a pass (and goes on to put the file in place under it).
[[nodiscard]] Result<StagedFile> stage_replacement(const ReplacementPass& held, const std::filesystem::path& target,
                                                   std::string_view bytes);

// Renames a staged file over its target (once: a second call fails with "No such file or directory"). Called
// under a ReplacementPass, which a caller holds across all the files it puts in place together.
[[nodiscard]] Status put_in_place(StagedFile& staged);

// Removes what stage_replacement left in `directory` for a process that is gone (ended by a crash, a power cut
// or SIGKILL before it put its files in place or removed them): regular files named ".quorvel-write-PID-N.tmp"
// whose process no longer runs, or whose process number now belongs to a process started after the file was
// last written. Those of a live writer stay, this process's own staged files included. Whatever it cannot read
// or remove stays as it is: nothing here fails its caller.
void remove_abandoned_temporaries(const std::filesystem::path& directory);

// One step of whole-file replacements as WritesHeld sees it: while a pass lives, WritesHeld waits for it, and a
// pass made while writes are held waits until they are let go. Not to be nested on one thread, and not held
// around replace_file_contents or the stage_replacement without one, which take their own.
class ReplacementPass {
 public:
  ReplacementPass();
  ~ReplacementPass();
  ReplacementPass(const ReplacementPass&) = delete;
  ReplacementPass& operator=(const ReplacementPass&) = delete;
};

// The refusals of replace_file_contents that depend on the path's text alone, for a caller that creates the
// target's folders first: a NUL character in it (files::kPathHoldsNul), a last part that names a folder ("/",
// "." or "..": "Is a directory").
[[nodiscard]] Status check_target_name(const std::filesystem::path& target);

// A target name longer than its folder's file system allows, or a path past the system's limit: "File name too
// long", from looking the name up, before anything is written (the staged file's own name is short, so only
// the rename would find it). stage_replacement refuses such a target too.
[[nodiscard]] Status check_target_fits(const std::filesystem::path& target);

// Writes all of `bytes` to an open file, resuming after interruptions and short writes. The error is the
// operating system's text ("File too large" past the file size limit, "No space left on device").
[[nodiscard]] Status write_all(int fd, std::string_view bytes);

// Holds every whole-file replacement of this process while it lives: it waits for the replacements under way to
// finish (each is one file written and renamed), and one that starts meanwhile waits until it is let go. Taken
// just before the process ends at once, so that ending leaves no half-written temporary file beside a target;
// staged files not yet put in place (stage_replacement) are removed then too.
class WritesHeld {
 public:
  WritesHeld();
  ~WritesHeld();
  WritesHeld(const WritesHeld&) = delete;
  WritesHeld& operator=(const WritesHeld&) = delete;
};

}  // namespace quorvel::atomic_write
