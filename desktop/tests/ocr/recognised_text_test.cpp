// What recognised words are mended to: an em dash before an amount is its minus sign, a month glued to its day
// gets its space back; everything else stays as recognised.
#include "spans/recognised_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::pdf_ocr {
namespace {

TEST(RecognisedMinusSigns, OnlyADashDirectlyBeforeDollarOrDigitBecomesAMinus) {
  struct Case {
    std::string recognised;
    std::string expected;
  };
  const Case cases[] = {
      {"\xE2\x80\x94$3,023.11", "-$3,023.11"},                   // em dash
      {"\xE2\x80\x95" "125.00", "-125.00"},                      // horizontal bar
      {"(\xE2\x80\x94$5.00)", "(-$5.00)"},
      {"\xE2\x80\x94\xE2\x80\x94" "7", "\xE2\x80\x94-7"},        // only the one right before the digit
      {"\xE2\x80\x94", "\xE2\x80\x94"},                          // a dash of its own
      {"round\xE2\x80\x94", "round\xE2\x80\x94"},                // at the end of a word
      {"\xE2\x80\x94 $5", "\xE2\x80\x94 $5"},                    // not directly before
      {"\xE2\x80\x94" "A", "\xE2\x80\x94" "A"},
      {"\xE2\x80\x93$5", "\xE2\x80\x93$5"},                      // an en dash is a range's dash
      {"\xE2\x80", "\xE2\x80"},                                  // a cut sequence stays as it is
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(with_recognised_minus_signs(c.recognised), c.expected) << c.recognised;
}

TEST(RecognisedDateSpace, AMonthGluedToItsDayGetsItsSpaceBack) {
  struct Case {
    std::string recognised;
    std::string expected;
  };
  const Case cases[] = {
      {"Jan11", "Jan 11"},   {"JAN5", "JAN 5"},     {"Dec31,", "Dec 31,"},     {"sep09", "sep 09"},
      {"Jan", "Jan"},        {"Jan 11", "Jan 11"},  {"Jan112", "Jan112"},      {"Jan1a", "Jan1a"},
      {"Jab11", "Jab11"},    {"January11", "January11"}, {"Jan,", "Jan,"},     {"", ""},
      {"\xE2\x80\x94$5", "-$5"},  // and the minus sign, through recognised_word_text
  };
  for (const Case& c : cases) EXPECT_EQ(recognised_word_text(c.recognised), c.expected) << c.recognised;
}

}  // namespace
}  // namespace quorvel::pdf_ocr
