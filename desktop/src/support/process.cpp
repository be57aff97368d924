// Child processes through posix_spawnp with an argument vector, and self-removing work directories.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <system_error>

extern char** environ;

namespace quorvel::process {
namespace {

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

// The child starts with no blocked signals and default dispositions, whatever the calling thread had set.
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
  return posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Reads both pipes until each reports end of file.
void drain(Pipe& out, Pipe& err, ProcessOutput& output) {
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0) {
    pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);  // a negative descriptor is ignored by poll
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

std::string path_argument(std::string_view path) {
  if (!path.empty() && path.front() == '-') return "./" + std::string(path);
  return std::string(path);
}

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& arguments) {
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

  pid_t pid = 0;
  if (int e = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
      e != 0) {
    return make_error(os_error_text(e));
  }
  // Only the child may hold the write ends now, so end of file means it (and any heir) closed them.
  out.close_write();
  err.close_write();

  ProcessOutput output;
  drain(out, err, output);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return make_error("waiting for " + program + ": " + os_error_text(errno));
  }
  if (WIFEXITED(status)) {
    output.exited = true;
    output.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    output.signal = WTERMSIG(status);
  }
  return output;
}

WorkDirectory::~WorkDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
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
    if (::mkdir(candidate.c_str(), 0700) == 0) return WorkDirectory(std::move(candidate));
    error_number = errno;
    if (error_number != EEXIST) break;
  }
  return make_error(os_error_text(error_number));
}

}  // namespace quorvel::process
