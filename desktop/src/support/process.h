// Child processes without a shell, and private temporary work directories that clean up after themselves.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::process {

// How a child ended and everything it wrote.
struct ProcessOutput {
  bool exited = false;  // ended through exit(); otherwise a signal ended it
  int exit_code = 0;    // meaningful when exited
  int signal = 0;       // meaningful when not exited
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// A normal exit with code 0.
[[nodiscard]] bool succeeded(const ProcessOutput& output);

// Starts `program` (looked up through PATH when it has no "/") with `arguments` as argv[1..], standard input
// from /dev/null, the caller's environment and directory, and waits for it with no time limit. Standard
// output and standard error are drained together, so a child that fills one pipe cannot stall. The error
// is the operating system's text for why the child could not be started.
[[nodiscard]] Result<ProcessOutput> run_process(const std::string& program,
                                                const std::vector<std::string>& arguments);

// A path as an argument that no program can mistake for an option: "-x.pdf" becomes "./-x.pdf".
[[nodiscard]] std::string path_argument(std::string_view path);

// The operating system's text for an errno value, in English under every locale.
[[nodiscard]] std::string os_error_text(int error_number);

// A directory this process created itself (mode 0700) and removes with all its contents when the owner
// goes out of scope. Move-only.
class WorkDirectory {
 public:
  explicit WorkDirectory(std::filesystem::path path) : path_(std::move(path)) {}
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

}  // namespace quorvel::process
