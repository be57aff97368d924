// Child processes without a shell, and private temporary work directories that clean up after themselves.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::process {

// How a child ended and everything it wrote.
struct ProcessOutput {
  bool exited = false;     // ended through exit(); otherwise a signal ended it
  int exit_code = 0;       // meaningful when exited
  int signal = 0;          // meaningful when not exited
  bool timed_out = false;  // ran past its time limit and was killed together with its process group
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// What a child is given beyond the caller's environment and directory.
struct ChildOptions {
  // How long the child may run; once it passes, the child and every process of its process group are killed
  // and the output says timed_out. Zero means no limit.
  std::chrono::milliseconds time_limit{0};
  // "NAME=value" entries that replace or add to the caller's environment in the child.
  std::vector<std::string> environment;
};

// A normal exit with code 0.
[[nodiscard]] bool succeeded(const ProcessOutput& output);

// Starts `program` (looked up through PATH when it has no "/") with `arguments` as argv[1..], standard input
// from /dev/null, the caller's environment (with `options.environment` over it) and directory, in a process
// group of its own, and waits for it, at most for `options.time_limit` when one is given. Standard output and
// standard error are drained together, so a child that fills one pipe cannot stall. The error is the operating
// system's text for why the child could not be started.
[[nodiscard]] Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& arguments,
                                                const ChildOptions& options = {});

// For a process about to end at once while other threads still work (closing the window ends the program with
// the watch worker running): kills the process group of every child still running, removes every work directory
// and work file still in use, and refuses every later start, work directory and work file ("the program is
// ending"). Only a process that ends right after may call it. It never touches standard output or error.
void end_children_and_work_directories();

// A time limit as words for a message: "10 minutes", "1 second", "250 milliseconds".
[[nodiscard]] std::string duration_text(std::chrono::milliseconds limit);

// A path as an argument that no program can mistake for an option: "-x.pdf" becomes "./-x.pdf".
[[nodiscard]] std::string path_argument(std::string_view path);

// The operating system's text for an errno value, in English under every locale.
[[nodiscard]] std::string os_error_text(int error_number);

// The system's temporary directory: $TMPDIR when set and not empty, else /tmp. It need not exist yet: work
// directories are created with their missing parents.
[[nodiscard]] std::filesystem::path system_temp_directory();

// A directory this process created itself (mode 0700) and removes with all its contents when the owner
// goes out of scope. Move-only.
class WorkDirectory {
 public:
  // Takes over `path`, created by this process, and counts it as in use until it is removed.
  explicit WorkDirectory(std::filesystem::path path);
  WorkDirectory(WorkDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkDirectory& operator=(WorkDirectory&&) = delete;
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  ~WorkDirectory();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Creates `parent`/`prefix`<nanoseconds since the epoch> exclusively: a name that already exists is never
// reused, a clash is retried with a fresh name. Missing parents of `parent` are created first. The error is
// the operating system's text.
[[nodiscard]] Result<WorkDirectory> create_work_directory(const std::filesystem::path& parent,
                                                          std::string_view prefix);

// A file this process created itself (create_work_file) and removes when the owner goes out of scope, or when
// the process ends at once first. Move-only.
class WorkFile {
 public:
  WorkFile() = default;
  WorkFile(WorkFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkFile& operator=(WorkFile&&) = delete;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  friend struct NewWorkFile create_work_file(const std::filesystem::path& path);
  explicit WorkFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

// What create_work_file made: on success the owner and a descriptor open for writing, which the caller closes.
struct NewWorkFile {
  int error_number = 0;  // errno's value; EEXIST when the name is taken, ECANCELED when the program is ending
  int fd = -1;
  WorkFile file;
};

// Creates `path` as a new file, readable and writable by this user only (never an existing file, never through
// a link), and counts it as in use in the same step, so that a process ending at once removes it too.
[[nodiscard]] NewWorkFile create_work_file(const std::filesystem::path& path);

}  // namespace quorvel::process
