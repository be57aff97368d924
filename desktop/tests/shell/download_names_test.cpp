// Downloads: which addresses may save, the file name made safe, and fresh names that never replace a file.
#include "shell/host/download_names.h"

#include <gtest/gtest.h>

#include "watch_fixture.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;

// The download address is checked by its scheme prefix, and the check is case-sensitive: only
// "blob:" and "data:" pass, so "BLOB:x" fails. Page files, http addresses and file paths are all
// refused.
TEST(DownloadNames, OnlyAddressesThePageMadeMayDownload) {
  EXPECT_TRUE(download_allowed("blob:quorvel://app/6f1c"));
  EXPECT_TRUE(download_allowed("data:text/csv,a,b"));
  EXPECT_FALSE(download_allowed("quorvel://app/samples/chase-business-3p.pdf"));
  EXPECT_FALSE(download_allowed("http://127.0.0.1:8000/x.csv"));
  EXPECT_FALSE(download_allowed("file:///etc/passwd"));
  EXPECT_FALSE(download_allowed("BLOB:x"));
}

TEST(DownloadNames, SuggestedNamesBecomeOneSafeFileName) {
  // Only the part after the last slash or backslash is kept. Control characters are dropped, and
  // surrounding spaces and dots are trimmed. When nothing is left, the name becomes "download".
  // Non-ASCII letters stay as they are.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"chase-business-3p.qbo", "chase-business-3p.qbo"},
      {"chase_xero.csv", "chase_xero.csv"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.csv", "evil.csv"},
      {"dir/", "download"},
      {"", "download"},
      {"..", "download"},
      {" . ", "download"},
      {".bashrc", "bashrc"},
      {"tab\tand\nnewline.csv", "tabandnewline.csv"},
      {"  spaced name.iif  ", "spaced name.iif"},
      {"statement.", "statement"},
      {"Kontoauszug März.qbo", "Kontoauszug März.qbo"},
  };
  for (const auto& [suggested, name] : cases) EXPECT_EQ(download_file_name(suggested), name) << suggested;

  // Long names are cut at a character boundary and keep their extension.
  std::string long_name;
  // 150 characters of two bytes each plus ".xlsx" make 305 bytes. That must shrink to at most 200
  // bytes while keeping the extension.
  for (int i = 0; i < 150; ++i) long_name += "ä";  // two bytes each
  const std::string cut = download_file_name(long_name + ".xlsx");
  EXPECT_LE(cut.size(), 200u);
  EXPECT_TRUE(cut.ends_with("ä.xlsx")) << cut;
  // Without the 5 bytes of ".xlsx", only two-byte characters remain, so an even count means no
  // character was split.
  EXPECT_EQ((cut.size() - 5) % 2, 0u);
}

TEST(DownloadNames, FreshNamesNeverReplaceAFile) {
  watch_test::ScratchDir scratch;
  const std::string dir = scratch.path().string();
  watch_test::write_bytes(scratch.path() / "a.csv", "kept");
  // Each call creates an empty file at the first free name, adding " (n)" before the extension
  // from 1 upward. The next call finds that file and moves on to the next number.
  const char* expected[] = {"a (1).csv", "a (2).csv", "a (3).csv"};
  for (const char* name : expected) {
    const Result<std::string> path = reserve_download_path(dir, "a.csv");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir + "/" + name);
    EXPECT_TRUE(fs::is_regular_file(*path));
    EXPECT_EQ(fs::file_size(*path), 0u);
  }
  EXPECT_EQ(watch_test::read_bytes(scratch.path() / "a.csv"), "kept");

  const Result<std::string> plain = reserve_download_path(dir, "report");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, dir + "/report");
  const Result<std::string> again = reserve_download_path(dir, "report");
  ASSERT_TRUE(again);
  // A name with no extension gets its counter at the end.
  EXPECT_EQ(*again, dir + "/report (1)");
  fs::create_directory(scratch.path() / "b.qbo");  // a folder of that name counts as taken too
  const Result<std::string> past_folder = reserve_download_path(dir, "b.qbo");
  ASSERT_TRUE(past_folder);
  EXPECT_EQ(*past_folder, dir + "/b (1).qbo");
}

TEST(DownloadNames, MissingOrBlockedFolderIsAnError) {
  watch_test::ScratchDir scratch;
  watch_test::write_bytes(scratch.path() / "file", "x");
  const std::pair<std::string, std::string> cases[] = {
      {(scratch.path() / "missing").string(), "No such file or directory"},
      {(scratch.path() / "file").string(), "Not a directory"},
  };
  for (const auto& [dir, reason] : cases) {
    const Result<std::string> path = reserve_download_path(dir, "a.csv");
    ASSERT_FALSE(path);
    // The message names the folder and gives the system's reason.
    EXPECT_EQ(path.error(), "Cannot save the download in " + dir + ": " + reason);
  }
}

}  // namespace
}  // namespace quorvel::shell
