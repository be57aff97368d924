// Helpers the benchmarks share: medians of repeated timings and child runs measured for time and peak memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::bench {

using Clock = std::chrono::steady_clock;

// The machine is shared, so single timings are noisy: every figure is the median of several runs.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <class F>
double seconds_of(F&& run) {
  const Clock::time_point start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ChildRun {
  bool succeeded = false;  // started, and exited with status 0
  double seconds = 0;      // wall time from spawn to exit
  double cpu_seconds = 0;  // user and system time of the child and the children it waited for
  long max_rss_kib = 0;    // peak resident set of the child
};

// Runs `argv` (argv[0] looked up through PATH) with standard output and input on /dev/null; standard error is
// kept so that a failing child can say why.
inline ChildRun run_child(const std::vector<std::string>& argv) {
  ChildRun run;
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "bench: cannot start %s (errno %d)\n", argv[0].c_str(), spawned);
    return run;
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.succeeded = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.max_rss_kib = usage.ru_maxrss;
  const auto seconds_of_time = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  run.cpu_seconds = seconds_of_time(usage.ru_utime) + seconds_of_time(usage.ru_stime);
  return run;
}

// "MET" or "MISSED", for the summary lines.
inline const char* verdict(bool met) { return met ? "MET" : "MISSED"; }

}  // namespace quorvel::bench
