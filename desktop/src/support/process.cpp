// Child processes through posix_spawnp with an argument vector, and self-removing work directories.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace quorvel::process {
namespace {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// Closes the descriptors it holds on every path out of run_process.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

int open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read_end = fds[0];
  pipe.write_end = fds[1];
  return 0;
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actions_ready = false;
  bool attributes_ready = false;
  ~SpawnSetup() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready) posix_spawnattr_destroy(&attributes);
  }
};

// The child starts with no blocked signals and default dispositions, whatever the calling thread had set, and
// leads a process group of its own, so that a child past its time limit is ended with everything it started.
int prepare_spawn(SpawnSetup& setup, const Pipe& out, const Pipe& err) {
  if (int e = posix_spawn_file_actions_init(&setup.actions); e != 0) return e;
  setup.actions_ready = true;
  if (int e = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0); e != 0)
    return e;
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, out.write_end, STDOUT_FILENO); e != 0) return e;
  if (int e = posix_spawn_file_actions_adddup2(&setup.actions, err.write_end, STDERR_FILENO); e != 0) return e;
  if (int e = posix_spawnattr_init(&setup.attributes); e != 0) return e;
  setup.attributes_ready = true;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int e = posix_spawnattr_setsigmask(&setup.attributes, &none); e != 0) return e;
  if (int e = posix_spawnattr_setsigdefault(&setup.attributes, &all); e != 0) return e;
  if (int e = posix_spawnattr_setpgroup(&setup.attributes, 0); e != 0) return e;
  return posix_spawnattr_setflags(&setup.attributes,
                                  POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// What poll() may wait before the deadline, in milliseconds rounded up; -1 (no bound) without one.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const Clock::duration left = *deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const int64_t milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<int64_t>(milliseconds, INT_MAX));
}

// Reads both pipes until each reports end of file; false when the deadline passes first.
bool drain(Pipe& out, Pipe& err, ProcessOutput& output, const Deadline& deadline) {
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0) {
    // Checked on every pass, not only when poll times out: a child that writes without end is never idle.
    if (deadline && Clock::now() >= *deadline) return false;
    pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    const int ready = ::poll(fds, 2, poll_timeout(deadline));  // a negative descriptor is ignored by poll
    if (ready == 0) return false;
    if (ready < 0) {
      if (errno == EINTR) continue;
      out.close_read();  // a child blocked on a full pipe then ends instead of waiting forever
      err.close_read();
      break;
    }
    Pipe* pipes[2] = {&out, &err};
    std::string* sinks[2] = {&output.stdout_bytes, &output.stderr_bytes};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        pipes[i]->close_read();
      }
    }
  }
  return true;
}

// What this process has started and not yet finished with: the children still running (each leads its own
// process group) and the work directories and files in use. Never destroyed: other threads may use it while the
// process ends.
struct Started {
  std::mutex lock;
  std::set<pid_t> children;
  std::set<std::string> work_paths;
  bool ending = false;
};
Started& started() {
  static Started* registry = new Started;
  return *registry;
}

void list_work_path(const std::filesystem::path& path) {
  Started& registry = started();
  const std::lock_guard<std::mutex> lock(registry.lock);
  registry.work_paths.insert(path.string());
}

void unlist_work_path(const std::filesystem::path& path) {
  Started& registry = started();
  const std::lock_guard<std::mutex> lock(registry.lock);
  registry.work_paths.erase(path.string());
}

void forget_child(pid_t pid) {
  Started& registry = started();
  const std::lock_guard<std::mutex> lock(registry.lock);
  registry.children.erase(pid);
}

// Reaps the child: 0 once it has ended, ETIMEDOUT when the deadline passes first (it then still runs), else
// waitpid's error.
int reap(pid_t pid, int& status, const Deadline& deadline) {
  for (;;) {
    // The child is waited for without being reaped first, and forgotten before it is: a process id still
    // listed always belongs to our child, never to a stranger that took over a freed one.
    siginfo_t info{};
    const int looked = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (deadline ? WNOHANG : 0));
    if (looked == 0 && info.si_pid == pid) {
      forget_child(pid);
      const pid_t got = ::waitpid(pid, &status, 0);
      if (got == pid) return 0;
      if (got < 0 && errno == EINTR) continue;
      return got < 0 ? errno : ECHILD;
    }
    if (looked < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (Clock::now() >= *deadline) return ETIMEDOUT;
    // A child that closed its output before ending is rare; a short sleep between looks costs nothing then.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The caller's environment with `overrides` ("NAME=value") replacing entries of the same name or added.
std::vector<std::string> child_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = variable_name(*entry);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                      [name](const std::string& o) { return variable_name(o) == name; });
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  return entries;
}

uint64_t nanoseconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<uint64_t>(nanos);
}

}  // namespace

bool succeeded(const ProcessOutput& output) { return output.exited && output.exit_code == 0; }

// The English description whatever the process locale (the window's is the user's), so that messages read the
// same in every language the desktop runs in.
std::string os_error_text(int error_number) {
  if (const char* description = ::strerrordesc_np(error_number)) return description;
  return "Unknown error " + std::to_string(error_number);
}

std::string duration_text(std::chrono::milliseconds limit) {
  const auto counted = [](int64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
  };
  const int64_t milliseconds = limit.count();
  if (milliseconds != 0 && milliseconds % 60000 == 0) return counted(milliseconds / 60000, "minute");
  if (milliseconds % 1000 == 0) return counted(milliseconds / 1000, "second");
  return counted(milliseconds, "millisecond");
}

std::filesystem::path system_temp_directory() {
  const char* configured = std::getenv("TMPDIR");
  if (configured != nullptr && *configured != '\0') return std::filesystem::path(configured);
  return std::filesystem::path("/tmp");
}

std::string path_argument(std::string_view path) {
  if (!path.empty() && path.front() == '-') return "./" + std::string(path);
  return std::string(path);
}

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& arguments,
                                  const ChildOptions& options) {
  Pipe out;
  Pipe err;
  if (int e = open_pipe(out); e != 0) return make_error(os_error_text(e));
  if (int e = open_pipe(err); e != 0) return make_error(os_error_text(e));
  SpawnSetup setup;
  if (int e = prepare_spawn(setup, out, err); e != 0) return make_error(os_error_text(e));

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment_entries;
  std::vector<char*> envp;
  char** child_envp = environ;
  if (!options.environment.empty()) {
    environment_entries = child_environment(options.environment);
    for (std::string& entry : environment_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    child_envp = envp.data();
  }

  Deadline deadline;
  if (options.time_limit > std::chrono::milliseconds::zero()) deadline = Clock::now() + options.time_limit;
  pid_t pid = 0;
  {
    // Started and listed in one step, so that a process ending meanwhile kills this child too.
    Started& registry = started();
    const std::lock_guard<std::mutex> lock(registry.lock);
    if (registry.ending) return make_error("the program is ending");
    if (int e = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), child_envp);
        e != 0) {
      return make_error(os_error_text(e));
    }
    registry.children.insert(pid);
  }
  // Only the child may hold the write ends now, so end of file means it (and any heir) closed them.
  out.close_write();
  err.close_write();

  ProcessOutput output;
  int status = 0;
  int waited = drain(out, err, output, deadline) ? reap(pid, status, deadline) : ETIMEDOUT;
  if (waited == ETIMEDOUT) {
    // The group is killed before the child is reaped, so its id cannot have passed to another process yet.
    ::kill(-pid, SIGKILL);
    out.close_read();
    err.close_read();
    output.timed_out = true;
    waited = reap(pid, status, std::nullopt);
  }
  forget_child(pid);  // already done when it was reaped; this covers a wait that failed
  if (waited != 0) return make_error("waiting for " + program + ": " + os_error_text(waited));
  if (WIFEXITED(status)) {
    output.exited = true;
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
  }
  return output;
}

void end_children_and_work_directories() {
  Started& registry = started();
  const std::lock_guard<std::mutex> lock(registry.lock);
  registry.ending = true;
  for (const pid_t child : registry.children) ::kill(-child, SIGKILL);
  for (const std::string& path : registry.work_paths) {
    // The thread using the folder may still add to it while it is removed ("Directory not empty"): a few more
    // passes take what it added meanwhile.
    std::error_code error;
    for (int pass = 0; pass < 20; ++pass) {
      std::filesystem::remove_all(path, error);
      if (!error) break;
    }
  }
}

WorkDirectory::WorkDirectory(std::filesystem::path path) : path_(std::move(path)) {
  if (!path_.empty()) list_work_path(path_);
}

WorkDirectory::~WorkDirectory() {
  if (path_.empty()) return;
  unlist_work_path(path_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

WorkFile::~WorkFile() {
  if (path_.empty()) return;
  unlist_work_path(path_);
  (void)::unlink(path_.c_str());  // a failed removal is not reported
}

Result<WorkDirectory> create_work_directory(const std::filesystem::path& parent, std::string_view prefix) {
  std::error_code ignored;
  std::filesystem::create_directories(parent, ignored);  // a real failure shows in mkdir below
  constexpr int kAttempts = 100;
  uint64_t last = 0;
  int error_number = EEXIST;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint64_t stamp = nanoseconds_since_epoch();
    if (attempt > 0 && stamp <= last) stamp = last + 1;  // a coarse clock must not offer the same name again
    last = stamp;
    std::filesystem::path candidate = parent / (std::string(prefix) + std::to_string(stamp));
    {
      // Made and listed in one step, so that a process ending meanwhile removes this directory too (the owner's
      // constructor lists it again, which changes nothing).
      Started& registry = started();
      const std::lock_guard<std::mutex> lock(registry.lock);
      if (registry.ending) return make_error("the program is ending");
      if (::mkdir(candidate.c_str(), 0700) != 0) {
        error_number = errno;
      } else {
        registry.work_paths.insert(candidate.string());
        error_number = 0;
      }
    }
    if (error_number == 0) return WorkDirectory(std::move(candidate));
    if (error_number != EEXIST) break;
  }
  return make_error(os_error_text(error_number));
}

NewWorkFile create_work_file(const std::filesystem::path& path) {
  // Made and listed in one step, as a work directory is.
  Started& registry = started();
  const std::lock_guard<std::mutex> lock(registry.lock);
  if (registry.ending) return NewWorkFile{ECANCELED, -1, WorkFile()};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return NewWorkFile{errno, -1, WorkFile()};
  registry.work_paths.insert(path.string());
  return NewWorkFile{0, fd, WorkFile(path)};
}

}  // namespace quorvel::process
