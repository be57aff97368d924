// What recognised words are mended to: a dash before an amount is its minus sign, a month glued to its day gets
// its space back, a month's name split in two is joined; everything else stays as recognised.
#include "spans/recognised_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"\xE2\x88\x92$5.00", "-$5.00"},                         // minus sign
      // A run of dashes before an amount is one minus sign, whichever dashes they are.
      {"--$7,023.21", "-$7,023.21"},
      {"\xE2\x80\x94\xE2\x80\x94" "7", "-7"},
      {"\xE2\x80\x93-$5", "-$5"},                              // en dash and hyphen
      {"-\xE2\x80\x94-12.50", "-12.50"},
      {"(--$5.00)", "(-$5.00)"},
      {"--", "--"},                                              // no amount after them
      {"A--B", "A--B"},
      {"-$5", "-$5"},
      {"1-2", "1-2"},
      {"\xE2\x80\x94", "\xE2\x80\x94"},                          // a dash of its own
      {"round\xE2\x80\x94", "round\xE2\x80\x94"},                // at the end of a word
      {"\xE2\x80\x94 $5", "\xE2\x80\x94 $5"},                    // not directly before
      {"\xE2\x80\x94" "A", "\xE2\x80\x94" "A"},
      {"\xE2\x80\x93$5", "\xE2\x80\x93$5"},                      // an en dash alone is a range's dash
      {"1\xE2\x80\x93" "31", "1\xE2\x80\x93" "31"},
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

// The words of one recognised line: each a character's width apart, 10 points tall, on one top.
std::vector<types::PageSpan> line_of(const std::vector<std::string>& words, double y = 100) {
  std::vector<types::PageSpan> spans;
  double x = 72;
  for (const std::string& word : words) {
    const double width = 6.0 * static_cast<double>(word.size());
    spans.push_back({1, x, y, width, 10, word});
    x += width + 3;
  }
  return spans;
}

std::vector<std::string> texts_of(const std::vector<types::PageSpan>& spans) {
  std::vector<std::string> texts;
  for (const types::PageSpan& span : spans) texts.push_back(span.text);
  return texts;
}

TEST(RecognisedSplitMonths, AMonthsNameSplitInTwoBeforeADayOrAYearIsJoined) {
  struct Case {
    std::vector<std::string> recognised;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"Period:", "J", "anuary", "1,", "2024", "through", "J", "anuary", "31,", "2024"},
       {"Period:", "January", "1,", "2024", "through", "January", "31,", "2024"}},
      {{"Dece", "mber", "31,", "2023"}, {"December", "31,", "2023"}},
      {{"S", "ept", "5"}, {"Sept", "5"}},
      {{"S", "ept.", "05"}, {"Sept.", "05"}},
      {{"Ma", "y", "2024"}, {"May", "2024"}},
      {{"DE", "C", "1"}, {"DEC", "1"}},
      // Nothing joins without a day or a year after it, or when the joined word is no month.
      {{"J", "anuary"}, {"J", "anuary"}},
      {{"J", "anuary", "statement"}, {"J", "anuary", "statement"}},
      {{"J", "anuary", "123"}, {"J", "anuary", "123"}},
      {{"Ja", "nuar", "1"}, {"Ja", "nuar", "1"}},
      {{"Card", "Mar", "5"}, {"Card", "Mar", "5"}},
      {{"January", "1,"}, {"January", "1,"}},
  };
  for (const Case& c : cases) {
    std::vector<types::PageSpan> spans = line_of(c.recognised);
    join_split_month_names(spans, 0);
    EXPECT_EQ(texts_of(spans), c.expected) << c.recognised.front();
  }

  // The joined word spans both pieces.
  std::vector<types::PageSpan> period = line_of({"J", "anuary", "1,"});
  join_split_month_names(period, 0);
  ASSERT_EQ(period.size(), 2u);
  EXPECT_EQ(period[0], (types::PageSpan{1, 72, 100, 45, 10, "January"}));
}

TEST(RecognisedSplitMonths, OnlyNeighboursOnOneLineJoin) {
  // Pieces on two lines, far apart on one line, or before the first span looked at stay apart.
  std::vector<types::PageSpan> two_lines = line_of({"J", "anuary", "1,"});
  two_lines[1].y = 120;
  join_split_month_names(two_lines, 0);
  EXPECT_EQ(texts_of(two_lines), (std::vector<std::string>{"J", "anuary", "1,"}));

  std::vector<types::PageSpan> far_apart = line_of({"J", "anuary", "1,"});
  far_apart[1].x += 200;
  far_apart[2].x += 200;
  join_split_month_names(far_apart, 0);
  EXPECT_EQ(texts_of(far_apart), (std::vector<std::string>{"J", "anuary", "1,"}));

  std::vector<types::PageSpan> day_below = line_of({"J", "anuary", "1,"});
  day_below[2].y = 120;
  join_split_month_names(day_below, 0);
  EXPECT_EQ(texts_of(day_below), (std::vector<std::string>{"J", "anuary", "1,"}));

  std::vector<types::PageSpan> earlier = line_of({"J", "anuary", "1,"});
  join_split_month_names(earlier, 1);
  EXPECT_EQ(texts_of(earlier), (std::vector<std::string>{"J", "anuary", "1,"}));
}

}  // namespace
}  // namespace quorvel::pdf_ocr
