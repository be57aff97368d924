// Tests of the child-process helper and the self-removing work directories.
#include "support/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quorvel::process {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(c.exited ? run->exit_code : run->signal, c.code_or_signal) << c.name;
    EXPECT_EQ(succeeded(*run), c.exited && c.code_or_signal == 0) << c.name;
    EXPECT_EQ(run->stdout_bytes, c.out) << c.name;
    EXPECT_EQ(run->stderr_bytes, c.err) << c.name;
  }
}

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
  std::vector<std::string> argv = {"-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Result<ProcessOutput> run = run_process("/bin/sh", argv);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes,
            "[a b][$(touch " + marker + ")][; touch " + marker + "][*][][-n]");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(RunProcessTest, ProgramIsLookedUpThroughPathAndSeesTheEnvironment) {
  ::setenv("QUORVEL_PROCESS_TEST", "inherited", 1);
  Result<ProcessOutput> run = run_process("sh", {"-c", "printf %s \"$QUORVEL_PROCESS_TEST\""});
  ::unsetenv("QUORVEL_PROCESS_TEST");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->stdout_bytes, "inherited");
}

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
    Result<WorkDirectory> first = create_work_directory(parent, "quorvel-ocr-");
    Result<WorkDirectory> second = create_work_directory(parent, "quorvel-ocr-");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    first_path = first->path();
    EXPECT_NE(first_path, second->path());
    const std::string name = first_path.filename().string();
    ASSERT_EQ(name.rfind("quorvel-ocr-", 0), 0u) << name;
    EXPECT_GT(name.size(), std::string("quorvel-ocr-").size());
    EXPECT_EQ(name.find_first_not_of("0123456789", 12), std::string::npos) << name;
    struct stat info {};
    ASSERT_EQ(::stat(first_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::create_directories(first_path / "nested");
    std::ofstream(first_path / "nested" / "page-1.png") << "x";
    WorkDirectory moved(std::move(first).value());  // the moved-from owner must not remove it
    EXPECT_TRUE(fs::exists(first_path / "nested" / "page-1.png"));
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(fs::is_empty(parent));
}

TEST(WorkDirectoryTest, ParentThatIsAFileIsReported) {
  WorkDirectory scratch = scratch_directory();
  const fs::path file = scratch.path() / "file";
  std::ofstream(file) << "x";
  Result<WorkDirectory> directory = create_work_directory(file, "quorvel-ocr-");
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error(), "Not a directory");
}

}  // namespace
}  // namespace quorvel::process
