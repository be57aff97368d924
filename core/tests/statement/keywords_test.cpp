// Tests of the keyword search the in-page build uses, against the library search the native build uses.
#include "statement/keywords.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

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

// The row reader keeps only a line's first words; they must be the words a full split gives, in order.
TEST(KeywordsTest, LeadingWordsAreTheFirstWordsOfTheSplit) {
  const std::string_view texts[] = {"",
                                    "   ",
                                    "01/05",
                                    "Jan 5 2024 CARD PURCHASE",
                                    "  Jan\xC2\xA0" "5,\xE3\x80\x80" "2024  ",  // no-break and ideographic spaces
                                    "a b",
                                    "\xE2\x80\x8B" "x y"};  // zero-width space belongs to the word
  for (std::string_view text : texts) {
    const std::vector<std::string_view> all = split_words(text);
    for (size_t capacity = 0; capacity <= 4; ++capacity) {
      std::array<std::string_view, 4> out{};
      const size_t found = leading_words(text, std::span<std::string_view>(out.data(), capacity));
      ASSERT_EQ(found, std::min(capacity, all.size())) << text << " / " << capacity;
      for (size_t i = 0; i < found; ++i) EXPECT_EQ(out[i], all[i]) << text << " / " << i;
      std::string joined = "stale";
      join_words_into(std::span<const std::string_view>(out.data(), found), joined);
      EXPECT_EQ(joined, join_words(all, 0, found)) << text << " / " << capacity;
    }
  }
}

TEST(KeywordsTest, ClassedSearchAnswersAsTheLibrarySearch) {
  const std::string_view texts[] = {"Deposits and Additions", "ELECTRONIC WITHDRAWALS", "01/05 card 12.00", "",
                                    "Checks Paid", "total  deposits"};
  std::string buffer;
  for (std::string_view text : texts) {
    const std::string lower = text::ascii_lower(text);
    const ClassedText classed = lower_classed(text, buffer);
    EXPECT_EQ(contains_any(classed, {"deposits and additions", "checks paid"}),
              lower.find("deposits and additions") != std::string::npos ||
                  lower.find("checks paid") != std::string::npos)
        << text;
    EXPECT_EQ(contains(classed, "total deposits"), lower.find("total deposits") != std::string::npos) << text;
    EXPECT_EQ(contains(classed, "withdrawals"), lower.find("withdrawals") != std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quorvel::profiles
