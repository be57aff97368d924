// Tests of the child-process helper and the self-removing work directories.
#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_fixture.h"

namespace quorvel::process {
namespace {

namespace fs = std::filesystem;

// Creates a fresh work directory under the system temp directory for one test; the returned owner
// removes it and its contents when it goes out of scope, as the WorkDirectory tests below check.
WorkDirectory scratch_directory() {
  Result<WorkDirectory> directory = create_work_directory(fs::temp_directory_path(), "quorvel-test-");
  EXPECT_TRUE(directory.ok()) << directory.error();
  return std::move(directory).value();
}

TEST(RunProcessTest, ReportsHowTheChildEnded) {
  struct Case {
    const char* name;
    std::string script;
    bool exited;
    int code_or_signal;
    std::string out;
    std::string err;
  };
  // Each case names its expected ending. In "signal" the shell kills itself with SIGTERM, so
  // exited is false and 15 is compared with the signal. "standard input is empty" finishes only if
  // cat sees end of input at once. "binary output" builds its 4-byte string with an explicit
  // length, because the embedded NUL would end a C string early.
  const Case cases[] = {
      {"success", "printf out; printf err >&2", true, 0, "out", "err"},
      {"exit code", "printf partial; exit 3", true, 3, "partial", ""},
      {"signal", "printf before >&2; kill -TERM $$", false, 15, "", "before"},
      {"standard input is empty", "/bin/cat; printf done", true, 0, "done", ""},
      {"binary output", "printf 'a\\000b\\377'", true, 0, std::string("a\0b\xFF", 4), ""},
  };
  for (const Case& c : cases) {
    Result<ProcessOutput> run = run_process("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(run.ok()) << c.name << ": " << run.error();
    EXPECT_EQ(run->exited, c.exited) << c.name;
    // A normal exit compares exit_code and a signal death compares signal: "exit 3" gives exited
    // true and 3, and "kill -TERM $$" gives exited false and 15.
    EXPECT_EQ(c.exited ? run->exit_code : run->signal, c.code_or_signal) << c.name;
    // succeeded holds only for a normal exit with code 0: "exit 3" and the signal case are both
    // failures.
    EXPECT_EQ(succeeded(*run), c.exited && c.code_or_signal == 0) << c.name;
    EXPECT_EQ(run->stdout_bytes, c.out) << c.name;
    EXPECT_EQ(run->stderr_bytes, c.err) << c.name;
  }
}

// 3,000,000 bytes to standard error, then 2,000,000 to standard output. Both streams must be
// drained together for the child to finish, and both totals must come back whole.
TEST(RunProcessTest, FullStandardErrorDoesNotStallTheChild) {
  // Far more than a pipe holds, on standard error first: a reader that waits on standard output alone
  // would wait for ever.
  Result<ProcessOutput> run = run_process(
      "/bin/sh", {"-c", "/usr/bin/head -c 3000000 /dev/zero >&2; /usr/bin/head -c 2000000 /dev/zero"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_TRUE(succeeded(*run));
  EXPECT_EQ(run->stderr_bytes.size(), 3000000u);
  EXPECT_EQ(run->stdout_bytes.size(), 2000000u);
}

TEST(RunProcessTest, ArgumentsReachTheProgramUnchanged) {
  WorkDirectory scratch = scratch_directory();
  const std::string marker = (scratch.path() / "marker").string();
  const std::vector<std::string> arguments = {"a b", "$(touch " + marker + ")", "; touch " + marker, "*", "", "-n"};
  // "sh" fills $0, so "$@" holds exactly the six arguments. Each is printed in brackets, so the
  // empty one shows as [] and its loss would be visible.
  std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Result<ProcessOutput> run = run_process("/bin/sh", argv);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes,
            "[a b][$(touch " + marker + ")][; touch " + marker + "][*][][-n]");
  // The marker exists only if some shell parsed "$(touch ...)" or "; touch ..." as commands
  // instead of passing them through as plain text.
  EXPECT_FALSE(fs::exists(marker));
}

TEST(RunProcessTest, ProgramIsLookedUpThroughPathAndSeesTheEnvironment) {
  ::setenv("QUORVEL_PROCESS_TEST", "inherited", 1);
  // "sh" has no slash, so it must be found through PATH. The variable is set just before the run
  // and removed just after so no other test sees it.
  Result<ProcessOutput> run = run_process("sh", {"-c", "printf %s \"$QUORVEL_PROCESS_TEST\""});
  ::unsetenv("QUORVEL_PROCESS_TEST");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "inherited");
}

// An environment entry of the form NAME=value replaces an inherited variable of that name or adds
// a new one. Variables not named are still inherited. The caller's own environment is left
// unchanged, read back before the variables are removed.
TEST(RunProcessTest, ChildEnvironmentEntriesReplaceOrAdd) {
  ::setenv("QUORVEL_PROCESS_KEPT", "kept", 1);
  ::setenv("QUORVEL_PROCESS_REPLACED", "old", 1);
  ChildOptions options;
  options.environment = {"QUORVEL_PROCESS_REPLACED=new", "QUORVEL_PROCESS_ADDED=added"};
  const std::string script =
      "printf '%s|%s|%s' \"$QUORVEL_PROCESS_KEPT\" \"$QUORVEL_PROCESS_REPLACED\" \"$QUORVEL_PROCESS_ADDED\"";
  Result<ProcessOutput> run = run_process("sh", {"-c", script}, options);
  const std::string caller_sees = std::getenv("QUORVEL_PROCESS_REPLACED");
  ::unsetenv("QUORVEL_PROCESS_KEPT");
  ::unsetenv("QUORVEL_PROCESS_REPLACED");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "kept|new|added");
  EXPECT_EQ(caller_sees, "old");
}

// Each script prints a process id on its first line. That is sleep's id ($!) in the grandchild
// case and the shell's own ($$) in the others. Checking that this process ends afterwards shows
// the whole group was killed, not just the shell.
TEST(RunProcessTest, AChildPastItsLimitIsKilledWithItsProcessGroup) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::string script;
    milliseconds limit;
    bool timed_out;
  };
  // The limits leave a busy machine's shell time to print its process id before it is ended; a limit that ends
  // the shell before that would leave nothing to look at.
  const Case cases[] = {
      {"a grandchild holds the output open", "/bin/sleep 600 & echo $!; wait", milliseconds(3000), true},
      {"output closed, still running", "echo $$; exec >&- 2>&-; /bin/sleep 600", milliseconds(3000), true},
      {"writing without end", "echo $$; while :; do echo x; done", milliseconds(3000), true},
      {"done in time", "echo $$", std::chrono::minutes(5), false},
  };
  for (const Case& c : cases) {
    ChildOptions options;
    options.time_limit = c.limit;
    const auto began = std::chrono::steady_clock::now();
    Result<ProcessOutput> run = run_process("/bin/sh", {"-c", c.script}, options);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(run.ok()) << c.name << ": " << run.error();
    EXPECT_EQ(run->timed_out, c.timed_out) << c.name;
    EXPECT_EQ(succeeded(*run), !c.timed_out) << c.name;
    // Every script left alone would run for ten minutes or for ever, so finishing within two
    // minutes means the time limit ended it.
    EXPECT_LT(took, std::chrono::minutes(2)) << c.name << ": the limit did not end it";
    // Only the first line holds the id; "writing without end" follows it with endless x lines.
    const std::string pid = run->stdout_bytes.substr(0, run->stdout_bytes.find('\n'));
    ASSERT_FALSE(pid.empty()) << c.name;
    EXPECT_TRUE(testing::process_ends_soon(pid)) << c.name << ": " << pid << " still runs";
  }
}

// A duration is written in the largest unit that divides it exactly. 90 seconds is not a whole
// number of minutes, so it stays in seconds; 1500 ms stays in milliseconds. A count of 1 takes the
// singular unit.
TEST(RunProcessTest, DurationsAreWrittenInTheirLargestWholeUnit) {
  using std::chrono::milliseconds;
  EXPECT_EQ(duration_text(std::chrono::minutes(10)), "10 minutes");
  EXPECT_EQ(duration_text(std::chrono::minutes(1)), "1 minute");
  EXPECT_EQ(duration_text(std::chrono::seconds(90)), "90 seconds");
  EXPECT_EQ(duration_text(std::chrono::seconds(1)), "1 second");
  EXPECT_EQ(duration_text(milliseconds(1500)), "1500 milliseconds");
  EXPECT_EQ(duration_text(milliseconds(1)), "1 millisecond");
}

// The file is written without an execute bit. A name without a slash is searched for through PATH,
// and a missing path gives the same "No such file or directory" text.
TEST(RunProcessTest, StartFailureIsAnErrorValue) {
  WorkDirectory scratch = scratch_directory();
  const fs::path not_executable = scratch.path() / "script";
  std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
  struct Case {
    std::string program;
    std::string expected;
  };
  const Case cases[] = {
      {"quorvel-no-such-program", "No such file or directory"},
      {(scratch.path() / "missing").string(), "No such file or directory"},
      {not_executable.string(), "Permission denied"},
  };
  for (const Case& c : cases) {
    Result<ProcessOutput> run = run_process(c.program, {});
    ASSERT_FALSE(run.ok()) << c.program;
    EXPECT_EQ(run.error(), c.expected) << c.program;
  }
}

// Only a path that starts with '-' gets "./" in front, so a program cannot read it as an option.
// Absolute paths, plain names and the empty string come back unchanged.
TEST(PathArgumentTest, LeadingDashIsNeverAnOption) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"-statement.pdf", "./-statement.pdf"},
      {"--", "./--"},
      {"/tmp/-x.pdf", "/tmp/-x.pdf"},
      {"statement.pdf", "statement.pdf"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(path_argument(c.path), c.expected);
}

TEST(WorkDirectoryTest, PrivateFreshAndRemovedWithItsContents) {
  WorkDirectory scratch = scratch_directory();
  const fs::path parent = scratch.path() / "missing" / "parents";
  fs::path first_path;
  {
    // The missing parent directories are created. Two calls with the same prefix must still give
    // two different directories.
    Result<WorkDirectory> first = create_work_directory(parent, "quorvel-ocr-");
    Result<WorkDirectory> second = create_work_directory(parent, "quorvel-ocr-");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    first_path = first->path();
    EXPECT_NE(first_path, second->path());
    const std::string name = first_path.filename().string();
    ASSERT_EQ(name.rfind("quorvel-ocr-", 0), 0u) << name;
    EXPECT_GT(name.size(), std::string("quorvel-ocr-").size());
    // 12 is the length of "quorvel-ocr-": every character after the prefix must be a digit.
    EXPECT_EQ(name.find_first_not_of("0123456789", 12), std::string::npos) << name;
    struct stat info {};
    ASSERT_EQ(::stat(first_path.c_str(), &info), 0);
    // Only the owner may read, write or enter the directory (mode 0700).
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::create_directories(first_path / "nested");
    std::ofstream(first_path / "nested" / "page-1.png") << "x";
    WorkDirectory moved(std::move(first).value());  // the moved-from owner must not remove it
    EXPECT_TRUE(fs::exists(first_path / "nested" / "page-1.png"));
  }
  // The directory goes with its nested file once `moved` leaves scope. `second` is removed as
  // well, so the parent it created is left empty.
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(fs::is_empty(parent));
}

TEST(WorkDirectoryTest, ParentThatIsAFileIsReported) {
  WorkDirectory scratch = scratch_directory();
  const fs::path file = scratch.path() / "file";
  std::ofstream(file) << "x";
  Result<WorkDirectory> directory = create_work_directory(file, "quorvel-ocr-");
  ASSERT_FALSE(directory.ok());
  // The error is the system's text for the failed call, here because the parent is a regular file.
  EXPECT_EQ(directory.error(), "Not a directory");
}

// NewWorkFile carries an open descriptor, an owner that removes the file, and error_number, which
// is 0 on success.
TEST(WorkFileTest, PrivateNeverTakesAnExistingNameAndRemovedWithItsOwner) {
  WorkDirectory scratch = scratch_directory();
  const fs::path path = scratch.path() / "quorvel-ocr-input-1.pdf";
  {
    NewWorkFile made = create_work_file(path);
    ASSERT_EQ(made.error_number, 0) << os_error_text(made.error_number);
    EXPECT_EQ(made.file.path(), path);
    EXPECT_EQ(::write(made.fd, "%PDF", 4), 4);
    EXPECT_EQ(::close(made.fd), 0);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // On an existing name creation fails with EEXIST and owns nothing. That is why the file is
    // still there at the scope's end, until `moved` goes.
    const NewWorkFile again = create_work_file(path);
    EXPECT_EQ(again.error_number, EEXIST);
    EXPECT_TRUE(again.file.path().empty());
    WorkFile moved(std::move(made.file));  // the moved-from owner must not remove it
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));

  // A link in the way is neither followed nor removed.
  const fs::path link = scratch.path() / "link";
  fs::create_symlink(scratch.path() / "target-of-link", link);
  // A symlink at the name counts as existing and is not followed: its target is never created. A
  // missing parent gives ENOENT, since no parents are made for files.
  EXPECT_EQ(create_work_file(link).error_number, EEXIST);
  EXPECT_FALSE(fs::exists(scratch.path() / "target-of-link"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(create_work_file(scratch.path() / "absent" / "file").error_number, ENOENT);
}

// A process that ends at once while another thread still waits for a child: the child, a process the child
// started (same group), and the work directory and work file in use all go with it, and no child starts after.
TEST(EndingTest, KillsRunningChildrenRemovesWorkDirectoriesAndStartsNothingAfter) {
  // The "fast" style forks the test process directly, so the child keeps this process's threads,
  // state and current folder.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
  // A plain folder: the child removes every work directory of its own, the test's too.
  const fs::path record = fs::temp_directory_path() / ("quorvel-ending-test-" + std::to_string(::getpid()));
  fs::create_directories(record);
  const fs::path pids = record / "pids";
  // The child's exit code tells which step failed: 3 or 7 setup, 4 no pid file, 5 late run not
  // refused, 8 work file kept, 9 late file not cancelled, 6 work directory kept. std::_Exit skips
  // destructors that could remove things themselves. The script writes to a ".part" file and
  // renames it, so the pid file only ever appears complete.
  EXPECT_EXIT(
      {
        Result<WorkDirectory> work = create_work_directory(record, "work-");
        if (!work.ok()) std::_Exit(3);
        const fs::path in_use = work->path();
        const NewWorkFile file = create_work_file(record / "work-file");
        if (file.error_number != 0) std::_Exit(7);
        ::close(file.fd);
        std::thread waiting([&] {
          (void)run_process("/bin/sh", {"-c", "sleep 60 & echo $! > '" + pids.string() + ".part'; echo $$ >> '" +
                                                  pids.string() + ".part'; mv '" + pids.string() + ".part' '" +
                                                  pids.string() + "'; wait"});
        });
        waiting.detach();
        for (int look = 0; look < 500 && !fs::exists(pids); ++look) {
          // Waits at most 500 × 10 ms, about five seconds, for the pid file to appear.
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        end_children_and_work_directories();
        const Result<ProcessOutput> late = run_process("/bin/true", {});
        const bool refused = !late.ok() && late.error() == "the program is ending";
        if (!fs::exists(pids)) std::_Exit(4);
        if (!refused) std::_Exit(5);
        if (fs::exists(record / "work-file")) std::_Exit(8);
        if (create_work_file(record / "late-file").error_number != ECANCELED) std::_Exit(9);
        std::_Exit(fs::exists(in_use) ? 6 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream listed(pids);
  std::string pid;
  int ended = 0;
  while (listed >> pid) {
    EXPECT_TRUE(testing::process_ends_soon(pid)) << pid;
    ++ended;
  }
  // The two pids are the sleep and its shell, and both must end even though the parent never
  // killed them itself.
  EXPECT_EQ(ended, 2);
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(record)) left.push_back(entry.path().filename());
  // Only "pids" remains: the work directory and work file are gone, and ".part" was renamed away.
  EXPECT_EQ(left, std::vector<std::string>{"pids"});
  fs::remove_all(record);
}

}  // namespace
}  // namespace quorvel::process
