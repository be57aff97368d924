// Atomic replacement: the new content whole, the old one kept on failure, no temporary file left either way.
#include "support/atomic_write.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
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
  };
  for (const Case& c : cases) {
    const Status written = replace_file_contents(c.target, "x");
    ASSERT_FALSE(written.ok()) << c.target;
    EXPECT_EQ(written.error(), c.error) << c.target;
  }
  EXPECT_EQ(read_bytes(dir / "plain"), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

}  // namespace
}  // namespace quorvel::atomic_write
