// Atomic replacement: the new content whole, the old one kept on failure, no temporary file left either way.
#include "support/atomic_write.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "watch_fixture.h"

namespace quorvel::atomic_write {
namespace {

namespace fs = std::filesystem;
using watch_test::names_in;
using watch_test::read_bytes;
using watch_test::ScratchDir;
using watch_test::write_bytes;

mode_t permission_bits(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(AtomicWrite, ReplacesWholeAndKeepsTheOldPermissions) {
  ScratchDir dir;
  write_bytes(dir / "export.csv", "old content that is longer than the new one");
  ASSERT_EQ(::chmod((dir / "export.csv").c_str(), 0600), 0);
  ASSERT_TRUE(replace_file_contents(dir / "export.csv", "new").ok());
  EXPECT_EQ(read_bytes(dir / "export.csv"), "new");
  EXPECT_EQ(permission_bits(dir / "export.csv"), 0600u);

  ASSERT_TRUE(replace_file_contents(dir / "fresh.csv", std::string("a\0b", 3)).ok());
  EXPECT_EQ(read_bytes(dir / "fresh.csv"), std::string("a\0b", 3));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"export.csv", "fresh.csv"}));
}

TEST(AtomicWrite, ALinkIsWrittenThroughAndStaysALink) {
  ScratchDir dir;
  fs::create_directory(dir / "real");
  write_bytes(dir / "real" / "ledger.qbo", "old");
  fs::create_symlink(dir / "real" / "ledger.qbo", dir / "latest.qbo");
  fs::create_symlink(dir / "real" / "missing.qbo", dir / "dangling.qbo");
  ASSERT_TRUE(replace_file_contents(dir / "latest.qbo", "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir / "latest.qbo"));
  EXPECT_EQ(read_bytes(dir / "real" / "ledger.qbo"), "new");
  ASSERT_TRUE(replace_file_contents(dir / "dangling.qbo", "own").ok());
  EXPECT_FALSE(fs::is_symlink(dir / "dangling.qbo"));
  EXPECT_EQ(read_bytes(dir / "dangling.qbo"), "own");
  EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"ledger.qbo"});
}

TEST(AtomicWrite, FailuresNameTheSystemErrorAndLeaveNothingBehind) {
  ScratchDir dir;
  write_bytes(dir / "plain", "old");
  fs::create_directory(dir / "folder");
  struct Case {
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {"", "No such file or directory"},
      {dir / "absent" / "target", "No such file or directory"},
      {dir / "folder", "Is a directory"},
      {dir / "plain" / "target", "Not a directory"},
      {dir / "new.qbo/", "Is a directory"},
      {dir / "folder" / ".", "Is a directory"},
      {dir / std::string(256, 'n'), "File name too long"},
      {dir / "fifo", "not a regular file"},
      {"/dev/null", "not a regular file"},
      // The system would stop at the NUL and write "plain" (or into "folder").
      {dir / std::string("plain\0.txt", 10), "the path holds a NUL character (U+0000)"},
      {dir / std::string("folder\0", 7) / "x", "the path holds a NUL character (U+0000)"},
  };
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    const Status written = replace_file_contents(c.target, "x");
    ASSERT_FALSE(written.ok()) << c.target;
    EXPECT_EQ(written.error(), c.error) << c.target;
  }
  EXPECT_EQ(read_bytes(dir / "plain"), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"fifo", "folder", "plain"}));
  EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A writer replacing files without pause, held again and again: each hold waits for the file under way, so the
// folder never shows a temporary file while it is held; let go, the writer goes on.
// Staged files change no target until they are put in place; one dropped, or still waiting when writes are held
// for the end of the process, leaves nothing behind.
TEST(AtomicWrite, StagedFilesChangeNothingUntilPutInPlace) {
  ScratchDir dir;
  write_bytes(dir / "a.qbo", "old a");
  write_bytes(dir / "b.qbo", "old b");
  Result<StagedFile> a = stage_replacement(dir / "a.qbo", "new a");
  Result<StagedFile> b = stage_replacement(dir / "b.qbo", "new b");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(read_bytes(dir / "a.qbo"), "old a");
  EXPECT_EQ(names_in(dir.path()).size(), 4u);  // the two targets and two hidden temporary files
  {
    const ReplacementPass pass;
    ASSERT_TRUE(put_in_place(*a).ok());
  }
  EXPECT_EQ(read_bytes(dir / "a.qbo"), "new a");
  const Status again = put_in_place(*a);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No such file or directory");
  { const StagedFile dropped = std::move(b).value(); }
  EXPECT_EQ(read_bytes(dir / "b.qbo"), "old b");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.qbo", "b.qbo"}));

  Result<StagedFile> waiting = stage_replacement(dir / "b.qbo", "newer b");
  ASSERT_TRUE(waiting.ok());
  { const WritesHeld held; }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.qbo", "b.qbo"}));
  EXPECT_EQ(read_bytes(dir / "b.qbo"), "old b");

  const Result<StagedFile> refused = stage_replacement(dir.path() / ".", "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Is a directory");
}

// What a writer that is gone left staged goes; what a live writer has staged stays, this process's own included.
TEST(AtomicWrite, AbandonedTemporariesOfWritersThatAreGoneAreRemoved) {
  ScratchDir dir;
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const pid_t running = ::fork();  // a writer still at work, started before its files were written
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string own = std::to_string(::getpid());
  const std::string dead = std::to_string(ended);
  const std::string live = std::to_string(running);
  Result<StagedFile> staged = stage_replacement(dir / "live.qbo", "staged by this process");
  ASSERT_TRUE(staged.ok());
  const std::vector<std::string> own_staged = names_in(dir.path());
  ASSERT_EQ(own_staged.size(), 1u);

  const std::vector<std::string> abandoned = {
      ".quorvel-write-" + dead + "-3.tmp",      // its process has ended
      ".quorvel-write-" + own + "-999999.tmp",  // an earlier process had this one's number
      ".quorvel-write-" + live + "-7.tmp",      // written before that process started: an earlier boot's
  };
  const std::vector<std::string> kept = {
      ".quorvel-write-" + live + "-8.tmp",  // its process runs
      ".quorvel-write-" + dead + "-3.tmp.keep", ".quorvel-write-x-3.tmp", ".quorvel-write--3.tmp",
      "quorvel-write-" + dead + "-3.tmp", "notes.tmp"};
  for (const std::string& name : abandoned) write_bytes(dir / name, "left behind");
  for (const std::string& name : kept) write_bytes(dir / name, "not ours to take");
  const struct timeval long_ago[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimes((dir / (".quorvel-write-" + live + "-7.tmp")).c_str(), long_ago), 0);
  fs::create_directory(dir / (".quorvel-write-" + dead + "-4.tmp"));  // only files are taken

  remove_abandoned_temporaries(dir.path());
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  std::vector<std::string> expected = kept;
  expected.push_back(own_staged.front());
  expected.push_back(".quorvel-write-" + dead + "-4.tmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
  {
    const ReplacementPass pass;
    ASSERT_TRUE(put_in_place(*staged).ok());
  }
  EXPECT_EQ(read_bytes(dir / "live.qbo"), "staged by this process");
}

TEST(AtomicWrite, HeldWritesFinishTheFileUnderWayAndStartNoOther) {
  ScratchDir dir;
  const std::string content(1 << 20, 'q');
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int n = 0; !stop; ++n) {
      if (replace_file_contents(dir / ("export-" + std::to_string(n % 4) + ".qbo"), content).ok()) ++written;
    }
  });
  for (int round = 0; round < 20; ++round) {
    {
      const WritesHeld held;
      for (int look = 0; look < 2; ++look) {
        for (const std::string& name : names_in(dir.path())) {
          EXPECT_TRUE(name.starts_with("export-")) << "round " << round << ": " << name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    const int after_release = written.load();
    for (int wait = 0; wait < 2000 && written.load() == after_release; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(written.load(), after_release) << "round " << round;
  }
  stop = true;
  writer.join();
  for (const std::string& name : names_in(dir.path())) EXPECT_EQ(read_bytes(dir / name), content) << name;
}

}  // namespace
}  // namespace quorvel::atomic_write
