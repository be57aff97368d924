// Tests of the keyword search the in-page build uses, against the library search the native build uses.
#include "keywords.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quorvel::profiles {
namespace {

TEST(KeywordsTest, FirstByteSearchAnswersAsTheLibrarySearch) {
  struct Case {
    std::string_view text;
    std::string_view keyword;
  };
  const Case cases[] = {
      {"ending balance", "ending balance"},  // whole text
      {"total deposits", "total"},           // at the start
      {"beginning balance", "balance"},      // at the end
      {"balanc", "balance"},                 // keyword longer than the text
      {"", "a"},
      {"", ""},
      {"anything", ""},                      // the empty keyword is everywhere
      {"aaab", "aab"},                       // first byte repeats before the match
      {"checks paid", "check paid"},         // near miss
      {"page 1 of 3", " of "},
      {"x", "x"},
      {"xy", "y"},
      {"caf\xC3\xA9 total", "\xC3\xA9"},     // bytes, not characters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(contains_by_first_byte(c.text, c.keyword), c.text.find(c.keyword) != std::string_view::npos)
        << "'" << c.text << "' / '" << c.keyword << "'";
  }
}

}  // namespace
}  // namespace quorvel::profiles
