#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::text {
namespace {

TEST(TextTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\r\v\fx\f", "x"},
      {"\xC2\xA0" "12.00\xC2\xA0", "12.00"},              // no-break space
      {"\xE2\x80\x83x\xE3\x80\x80", "x"},                 // em space, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                 // zero-width space is not white space
      {"x\xC2", "x\xC2"},                                 // a broken tail stays
      {"\xC2\xB7", "\xC2\xB7"},                           // middle dot is not white space
      {"a", "a"},
      {" a", "a"},
      {"a ", "a"},
      {"a\xC2\xA0", "a"},                                 // ASCII start, white space only at the end
      {"\xE3\x80\x80" "a", "a"},                          // ASCII end, white space only at the start
      {"\xC3\xA9", "\xC3\xA9"},                           // a letter outside ASCII at both ends
      {"\xC2\xA0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(TextTest, AsciiCaseLeavesOtherBytes) {
  EXPECT_EQ(ascii_lower("ÄBC déf"), "Äbc déf");
  EXPECT_EQ(ascii_upper("45.00 cr"), "45.00 CR");
}

TEST(TextTest, LowerCopiesAgreeWithAsciiLower) {
  const std::string long_line = "Beginning Balance " + std::string(200, 'X') + " \xC3\x89 END";  // past the stack copy
  const std::string inputs[] = {"", "ABC def", "\xC3\x84" "BC d\xC3\xA9" "f", "Total Deposits 1,200.00", "\xFF\x80Z",
                                long_line};
  std::string buffer = "left over from an earlier, longer line";
  for (const std::string& input : inputs) {
    const std::string expected = ascii_lower(input);
    EXPECT_EQ(lower_classed(input, buffer).text, expected) << input;
    const AsciiLowerCopy copy(input);
    EXPECT_EQ(copy.view(), expected) << input;
    EXPECT_EQ(copy.classed().text, expected) << input;
  }
}

// The byte classes may only rule a keyword out when the lower-cased text truly lacks it.
TEST(TextTest, ByteClassesNeverHideAKeyword) {
  static constexpr Keyword kKeywords[] = {"total ",  "ending balance", "/",     " of ", "currency: eur",
                                          "\xE2\x82\xAC", "check #",        "trn:",  "page ", "x"};
  const std::string texts[] = {"", "TOTAL DEPOSITS", "Page 1 of 3", "01/05 CARD", "Currency: EUR",
                               "Fee \xE2\x82\xAC" "5", "CHECK #1042", "Trn: 77", "ending balance",
                               std::string(300, 'p') + "age x"};
  std::string buffer;
  for (const std::string& input : texts) {
    const std::string lower = ascii_lower(input);
    const ClassedText classed = lower_classed(input, buffer);
    for (const Keyword& keyword : kKeywords) {
      if (lower.find(keyword.text) != std::string::npos) {
        EXPECT_TRUE(may_contain(classed, keyword)) << input << " / " << keyword.text;
      }
    }
  }
}

TEST(TextTest, CaseFreeComparesAndQuickPrefixes) {
  struct Case {
    std::string text;
    std::string keyword;
    bool equal;
    bool prefix;  // the prefix test compares bytes as they are
  };
  const Case cases[] = {
      {"Jan", "jan", true, false},        {"JANUARY", "jan", false, false}, {"jan", "january", false, false},
      {"", "", true, true},               {"x", "", false, true},           {"", "x", false, false},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", true, true},  // other bytes compare as they are
      {"total x", "total ", false, true}, {"jan.", "jan", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equals_ascii_lower(c.text, c.keyword), c.equal) << c.text << " / " << c.keyword;
    EXPECT_EQ(starts_with_quick(c.text, c.keyword), c.prefix) << c.text << " / " << c.keyword;
  }
}

TEST(TextTest, SanitizeReplacesInvalidSequences) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // truncated
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_utf8(c.input), c.expected);
}

}  // namespace
}  // namespace quorvel::text
