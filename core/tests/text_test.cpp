/*
 * Checks the text helpers through tables of cases: trim removing Unicode white space from UTF-8
 * text, case mapping that touches only ASCII letters, and sanitize_utf8 replacing invalid
 * sequences. Each failure message prints the input that caused it.
 */
#include "text.h"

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
  };
  // The input is streamed as raw bytes, so the non-ASCII cases show up in failure output as they
  // are.
  for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(TextTest, AsciiCaseLeavesOtherBytes) {
  // Only the bytes A to Z are mapped, so the multibyte letters Ä and é come through unchanged.
  EXPECT_EQ(ascii_lower("ÄBC déf"), "Äbc déf");
  EXPECT_EQ(ascii_upper("45.00 cr"), "45.00 CR");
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
