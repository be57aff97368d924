// How the program ends: once SIGTERM or SIGINT is taken the process ends by that signal, never with a status of
// its own, and its work folders go first; without one, it ends with the status it was given.
#include "app/ending.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"

namespace quorvel::ending {
namespace {

namespace fs = std::filesystem;

enum class Ending { normally, now };

struct Case {
  const char* name;
  int signal_number;  // 0: none is taken
  Ending ending;
  int status;
};

// In a child process: takes over the signals, makes a work folder holding enough files that removing it takes the
// ending thread a while, takes `signal_number` on this thread (its handler runs before raise returns) and at once
// ends as `ending` says with `status`. Before, the main thread then ended with the status while the ending thread
// was still removing files.
[[noreturn]] void child(const Case& test, const fs::path& parent) {
  take_over_signals();
  Result<process::WorkDirectory> work = process::create_work_directory(parent, "quorvel-ending-");
  if (!work.ok()) std::_Exit(90);
  for (int i = 0; i < 5000; ++i) std::ofstream(work->path() / std::to_string(i)) << i;
  if (test.signal_number != 0) ::raise(test.signal_number);
  switch (test.ending) {
    case Ending::normally:
      end_normally(test.status);
    case Ending::now:
      end_now(test.status);
  }
  std::_Exit(91);
}

TEST(Ending, ASignalTakenEndsTheProcessByThatSignalWhateverTheStatus) {
  const Case cases[] = {
      {"SIGTERM, then the main thread ends with 0", SIGTERM, Ending::normally, 0},
      {"SIGINT, then the main thread ends with 1", SIGINT, Ending::normally, 1},
      {"SIGTERM, then the window closes", SIGTERM, Ending::now, 0},
      {"no signal, ending with 3", 0, Ending::normally, 3},
      {"no signal, the window closes with 4", 0, Ending::now, 4},
  };
  for (const Case& test : cases) {
    // Not a work directory of this process: the child inherits that list, and its ending would remove it.
    const fs::path scratch = fs::temp_directory_path() / ("quorvel-ending-test-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    ASSERT_TRUE(fs::create_directory(scratch));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) child(test, scratch);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid) << test.name;
    if (test.signal_number != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << test.name << ": ended with " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), test.signal_number) << test.name;
      // The work folder went before the signal ended the process.
      EXPECT_TRUE(fs::is_empty(scratch)) << test.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << test.name << ": ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), test.status) << test.name;
    }
    fs::remove_all(scratch);
  }
}

}  // namespace
}  // namespace quorvel::ending
