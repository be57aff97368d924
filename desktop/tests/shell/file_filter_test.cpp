// File dialog filters match their extensions in any ASCII letter case.
#include <gtest/gtest.h>

#include "shell/shell_module.h"

namespace quorvel::shell {
namespace {

TEST(FileFilter, ExtensionsMatchInAnyAsciiCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pdf", "*.[pP][dD][fF]"},
      {"PDF", "*.[pP][dD][fF]"},
      {"Csv", "*.[cC][sS][vV]"},
      {"mp3", "*.[mM][pP]3"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"a*b", "*.[aA][*][bB]"},
      {"[x]", "*.[[][xX][]]"},
      {"é", "*.é"},
      {"", "*."},
  };
  for (const auto& [extension, pattern] : cases) EXPECT_EQ(any_case_pattern(extension), pattern) << extension;
}

}  // namespace
}  // namespace quorvel::shell
