// How the program ends: once SIGTERM, SIGINT or SIGHUP is taken the process ends by that signal, never with a
// status of its own, and its work folders, work files and children go first, whatever its output streams are
// doing; without one, it ends with the status it was given.
#include "app/ending.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "commands/ocr_command.h"
#include "process_fixture.h"
#include "support/base64.h"
#include "support/process.h"
#include "watch_fixture.h"

namespace quorvel::ending {
namespace {

namespace fs = std::filesystem;

// How long a child may take to reach the state a case needs, or to end once signalled. Generous: a shared CI
// machine can be slow, and a child that hangs is the fault these tests look for.
constexpr std::chrono::minutes kPatience{2};

// Whether `holds` becomes true within kPatience; it is looked at every 20 milliseconds.
bool comes_true(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= end) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The child's wait status once it ended within kPatience; nothing when it did not, and it is then killed.
std::optional<int> end_of(pid_t pid) {
  int status = 0;
  if (comes_true([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) return status;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return std::nullopt;
}

std::string described(int status) {
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// A folder for one case that is not a work directory of this process: a child inherits that list, and its
// ending would remove it.
struct Scratch {
  fs::path path = fs::temp_directory_path() / ("quorvel-ending-test-" + std::to_string(::getpid()));
  Scratch() {
    fs::remove_all(path);
    fs::create_directory(path);
  }
  ~Scratch() { fs::remove_all(path); }
};

// Forks after flushing this process's streams (the child must not write out what the parent already has).
template <typename Child>
pid_t fork_child(Child&& run) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    run();
    std::_Exit(92);
  }
  return pid;
}

// A work folder holding enough files that removing it takes the ending thread a while. The caller keeps it to the
// end: end_now and end_normally run no destructor of a frame, so the folder is left to the ending.
process::WorkDirectory make_busy_work_folder(const fs::path& parent) {
  Result<process::WorkDirectory> work = process::create_work_directory(parent, "quorvel-ending-");
  if (!work.ok()) std::_Exit(90);
  for (int i = 0; i < 5000; ++i) std::ofstream(work->path() / std::to_string(i)) << i;
  return std::move(work).value();
}

enum class Ending { normally, now };

struct Case {
  const char* name;
  int signal_number;  // 0: none is taken
  Ending ending;
  int status;
  bool ignored_at_start = false;  // as nohup leaves SIGHUP, or a shell's background job SIGINT
};

// In a child process: takes over the signals, makes a busy work folder, takes `signal_number` on this thread (its
// handler runs before raise returns) and at once ends as `ending` says with `status`. Before, the main thread then
// ended with the status while the ending thread was still removing files.
[[noreturn]] void child(const Case& test, const fs::path& parent) {
  if (test.ignored_at_start) ::signal(test.signal_number, SIG_IGN);
  take_over_signals();
  const process::WorkDirectory work = make_busy_work_folder(parent);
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
      {"SIGHUP, then the main thread ends with 2", SIGHUP, Ending::normally, 2},
      {"SIGTERM, then the window closes", SIGTERM, Ending::now, 0},
      {"SIGHUP, then the window closes", SIGHUP, Ending::now, 0},
      {"no signal, ending with 3", 0, Ending::normally, 3},
      {"no signal, the window closes with 4", 0, Ending::now, 4},
      {"SIGHUP ignored at start (nohup), ending with 5", SIGHUP, Ending::normally, 5, true},
      {"SIGINT ignored at start (a background job), the window closes with 6", SIGINT, Ending::now, 6, true},
      {"SIGTERM ignored at start, ending with 7", SIGTERM, Ending::normally, 7, true},
  };
  for (const Case& test : cases) {
    const Scratch scratch;
    const pid_t pid = fork_child([&] { child(test, scratch.path); });
    ASSERT_GE(pid, 0);
    const std::optional<int> status = end_of(pid);
    ASSERT_TRUE(status) << test.name << ": still running " << kPatience.count() << " minutes after it was started";
    if (test.signal_number != 0 && !test.ignored_at_start) {
      ASSERT_TRUE(WIFSIGNALED(*status)) << test.name << ": ended with " << described(*status);
      EXPECT_EQ(WTERMSIG(*status), test.signal_number) << test.name;
      // The work folder went before the signal ended the process.
      EXPECT_TRUE(fs::is_empty(scratch.path)) << test.name;
    } else {
      ASSERT_TRUE(WIFEXITED(*status)) << test.name << ": ended with " << described(*status);
      EXPECT_EQ(WEXITSTATUS(*status), test.status) << test.name;
    }
  }
}

// Where the child's output stalls: a reader that does not read (a paused pager, a stalled script) leaves the
// thread writing blocked in write() with the stream's lock held.
enum class Stall { writing_output, writing_errors, flushing_output_as_the_window_closes };

struct StallCase {
  const char* name;
  int signal_number;
  Stall stall;
};

[[noreturn]] void stalled_child(const StallCase& test, const fs::path& parent, int pipe_end) {
  const int stream_fd = test.stall == Stall::writing_errors ? STDERR_FILENO : STDOUT_FILENO;
  ::dup2(pipe_end, stream_fd);
  ::close(pipe_end);
  take_over_signals();
  const process::WorkDirectory work = make_busy_work_folder(parent);
  const std::string chunk(4096, 'x');
  switch (test.stall) {
    case Stall::writing_output:
      for (;;) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    case Stall::writing_errors:
      for (;;) std::fwrite(chunk.data(), 1, chunk.size(), stderr);
    case Stall::flushing_output_as_the_window_closes:
      // The pipe is filled past the stream, then the answer waits in the stream's buffer for the flush on closing.
      (void)::fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK);
      while (::write(STDOUT_FILENO, chunk.data(), chunk.size()) > 0) {
      }
      (void)::fcntl(STDOUT_FILENO, F_SETFL, 0);
      std::fputs("the last answer\n", stdout);
      end_now(0);
  }
  std::_Exit(91);
}

// Bytes waiting in the pipe; the pipe is full, or all but one page, once the writer blocks.
bool pipe_is_full(int read_end) {
  int waiting = 0;
  const int capacity = ::fcntl(read_end, F_GETPIPE_SZ);
  return ::ioctl(read_end, FIONREAD, &waiting) == 0 && capacity > 0 && waiting >= capacity - 4096;
}

TEST(Ending, ASignalEndsTheProcessWhileItsOutputStallsOnAReaderThatDoesNotRead) {
  const StallCase cases[] = {
      {"SIGTERM while the output pipe is full", SIGTERM, Stall::writing_output},
      {"SIGINT while the output pipe is full", SIGINT, Stall::writing_output},
      {"SIGHUP while the error pipe is full", SIGHUP, Stall::writing_errors},
      {"SIGTERM while closing the window flushes into a full output pipe", SIGTERM,
       Stall::flushing_output_as_the_window_closes},
  };
  for (const StallCase& test : cases) {
    const Scratch scratch;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t pid = fork_child([&] {
      ::close(ends[0]);
      stalled_child(test, scratch.path, ends[1]);
    });
    ASSERT_GE(pid, 0);
    ::close(ends[1]);
    int status = 0;
    const bool stalled = comes_true([&] { return pipe_is_full(ends[0]) || ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!stalled || !pipe_is_full(ends[0])) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(ends[0]);
      FAIL() << test.name << ": the child never filled the pipe within " << kPatience.count() << " minutes";
    }
    ::kill(pid, test.signal_number);
    const std::optional<int> ended = end_of(pid);
    ::close(ends[0]);  // only now: a reader gone would end the writer by SIGPIPE instead
    ASSERT_TRUE(ended) << test.name << ": still running " << kPatience.count() << " minutes after the signal";
    ASSERT_TRUE(WIFSIGNALED(*ended)) << test.name << ": ended with " << described(*ended);
    EXPECT_EQ(WTERMSIG(*ended), test.signal_number) << test.name;
    EXPECT_TRUE(fs::is_empty(scratch.path)) << test.name;
  }
}

// OCR by the programs, stopped by a signal while one of them runs: a stand-in that writes its process id and
// sleeps takes the place of pdftoppm (on the PATH) or of tesseract (as the configured Tesseract path).
struct OcrCase {
  const char* name;
  int signal_number;
  bool sent_as_bytes;  // the statement sent as Base64, written to a temporary file by the command
  const char* stalled_program;
};

TEST(Ending, ASignalDuringOcrLeavesNoProgramRunningAndNothingInTheTemporaryFolder) {
  const OcrCase cases[] = {
      {"SIGTERM while pdftoppm renders sent bytes", SIGTERM, true, "pdftoppm"},
      {"SIGHUP while tesseract reads a page of sent bytes", SIGHUP, true, "tesseract"},
      {"SIGHUP while pdftoppm renders a file", SIGHUP, false, "pdftoppm"},
      {"SIGINT while tesseract reads a page of a file", SIGINT, false, "tesseract"},
  };
  const fs::path sample = watch_test::sample_pdf("scanned-chase-image.pdf");
  std::ostringstream sample_bytes;
  sample_bytes << std::ifstream(sample, std::ios::binary).rdbuf();
  for (const OcrCase& test : cases) {
    const Scratch scratch;
    const fs::path bin = scratch.path / "bin";
    const fs::path temp = scratch.path / "tmp";
    const fs::path pid_file = scratch.path / "stalled.pid";
    fs::create_directories(bin);
    fs::create_directories(temp);
    const fs::path program = bin / test.stalled_program;
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << pid_file.string() << ".new' && /bin/mv '"
                           << pid_file.string() << ".new' '" << pid_file.string() << "'\nexec /bin/sleep 600\n";
    fs::permissions(program, fs::perms::owner_all);
    const pid_t pid = fork_child([&] {
      const char* path = std::getenv("PATH");
      ::setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
      ::setenv("TMPDIR", temp.c_str(), 1);
      take_over_signals();
      commands::OcrArguments arguments;
      if (test.sent_as_bytes) {
        arguments.pdf_bytes_base64 = base64::encode(sample_bytes.str());
      } else {
        arguments.pdf_path = sample.string();
      }
      arguments.tesseract_path = (bin / "tesseract").string();
      (void)commands::native_ocr_pdf_spans(arguments, pdf_ocr::default_span_routes(),
                                           [] { return uint64_t{1}; });
      // As the program does: the call fails once its program is killed, and the signal's ending is still at work.
      end_normally(92);
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    const bool started = comes_true([&] { return fs::exists(pid_file) || ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!started || !fs::exists(pid_file)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << test.name << ": " << test.stalled_program << " was not started within " << kPatience.count()
             << " minutes";
    }
    std::string stalled_pid;
    std::ifstream(pid_file) >> stalled_pid;
    ::kill(pid, test.signal_number);
    const std::optional<int> ended = end_of(pid);
    const bool program_ended = testing::process_ends_soon(stalled_pid);
    if (!program_ended) ::kill(std::stoi(stalled_pid), SIGKILL);
    ASSERT_TRUE(ended) << test.name << ": still running " << kPatience.count() << " minutes after the signal";
    ASSERT_TRUE(WIFSIGNALED(*ended)) << test.name << ": ended with " << described(*ended);
    EXPECT_EQ(WTERMSIG(*ended), test.signal_number) << test.name;
    EXPECT_TRUE(program_ended) << test.name << ": " << test.stalled_program << " still runs";
    EXPECT_TRUE(fs::is_empty(temp)) << test.name;
  }
}

}  // namespace
}  // namespace quorvel::ending
