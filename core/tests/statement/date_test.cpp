// Date readers: calendar validity, the full-date forms, month names, year inference and token stepping.
#include "statement/date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::date {
namespace {

// "none" when there is no date, so that a table can hold both outcomes as one text.
std::string iso_or_none(const std::optional<SimpleDate>& date) { return date ? date->to_iso() : "none"; }

// Dereferences the create results unchecked, so every date passed in must be a valid calendar
// date.
StatementPeriod period(int32_t y1, uint32_t m1, uint32_t d1, int32_t y2, uint32_t m2, uint32_t d2) {
  return {*SimpleDate::create(y1, m1, d1), *SimpleDate::create(y2, m2, d2)};
}

// Years outside 1900 to 2100 are rejected, and the leap rules apply: 2000 has 29 February but 1900
// and 2100 do not.
TEST(DateTest, CalendarValidity) {
  struct Case {
    int32_t year;
    uint32_t month, day;
    std::string expected;
  };
  const Case cases[] = {
      {2024, 2, 29, "2024-02-29"}, {2023, 2, 29, "none"},       {2000, 2, 29, "2000-02-29"},
      {1900, 2, 29, "none"},       {2100, 2, 29, "none"},       {2100, 2, 28, "2100-02-28"},
      {1900, 1, 1, "1900-01-01"},  {1899, 12, 31, "none"},      {2100, 12, 31, "2100-12-31"},
      {2101, 1, 1, "none"},        {2024, 4, 30, "2024-04-30"}, {2024, 4, 31, "none"},
      {2024, 6, 31, "none"},       {2024, 9, 31, "none"},       {2024, 11, 31, "none"},
      {2024, 12, 31, "2024-12-31"}, {2024, 7, 31, "2024-07-31"}, {2024, 0, 1, "none"},
      {2024, 13, 1, "none"},       {2024, 1, 0, "none"},        {2024, 1, 32, "none"},
      {-2024, 1, 1, "none"},       {2024, 1, 5, "2024-01-05"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso_or_none(SimpleDate::create(c.year, c.month, c.day)), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// The comparison goes year, then month, then day; each pair differs only at one of these levels.
TEST(DateTest, DatesOrderByYearMonthDay) {
  EXPECT_LT(*SimpleDate::create(2023, 12, 31), *SimpleDate::create(2024, 1, 1));
  EXPECT_LT(*SimpleDate::create(2024, 1, 31), *SimpleDate::create(2024, 2, 1));
  EXPECT_LT(*SimpleDate::create(2024, 2, 1), *SimpleDate::create(2024, 2, 2));
}

// Either three-letter abbreviations or full names are accepted in any case, plus "Sept"; trailing
// dots are dropped, but leading dots, spaces and partial names such as "janu" are not.
TEST(DateTest, MonthNames) {
  struct Case {
    std::string token;
    std::optional<uint32_t> month;
  };
  const Case cases[] = {
      {"jan", 1},       {"January", 1},     {"FEB", 2},        {"february", 2}, {"Mar", 3},
      {"march", 3},     {"apr", 4},         {"April", 4},      {"May", 5},      {"jun", 6},
      {"June", 6},      {"jul", 7},         {"July", 7},       {"aug", 8},      {"August", 8},
      {"sep", 9},       {"Sept", 9},        {"September", 9},  {"oct", 10},     {"October", 10},
      {"nov", 11},      {"November", 11},   {"dec", 12},       {"DECEMBER", 12}, {"Jan.", 1},
      {"Sept...", 9},   {".jan", std::nullopt}, {"ja.n", std::nullopt}, {" jan", std::nullopt},
      {"jan ", std::nullopt}, {"janu", std::nullopt}, {"septem", std::nullopt}, {"", std::nullopt},
      {".", std::nullopt}, {"mayo", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(month_name_to_num(c.token), c.month) << "[" << c.token << "]";
}

// The ISO shape is tried first; two-digit years map into the 2000s, and surrounding spaces plus
// one trailing comma or dot are trimmed, but only once.
TEST(DateTest, FullDateForms) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      // ISO form decides alone once its shape matches.
      {"2024-01-05", "2024-01-05"},
      {"2024-02-29", "2024-02-29"},
      {"2023-02-29", "none"},
      {"2100-02-29", "none"},
      {"1899-12-31", "none"},
      {"2101-01-01", "none"},
      {"2000-02-29", "2000-02-29"},
      {"2024-13-01", "none"},
      {"2024-1a-01", "none"},
      {" 2024-01-05. ", "2024-01-05"},
      // Numeric form: month first unless the first piece is a four-character year.
      {"1/2/24", "2024-01-02"},
      {"01/02/99", "2099-01-02"},
      {"01/02/0024", "2024-01-02"},
      {"01/02/2024", "2024-01-02"},
      {"05/01/2024", "2024-05-01"},
      {"15/01/2024", "none"},
      {"2024/1/5", "2024-01-05"},
      {"01-15-2024", "2024-01-15"},
      {"12/31/2100", "2100-12-31"},
      {"01/15/2024,", "2024-01-15"},
      {"01/15/2024 ,", "none"},  // the uncovered space is not trimmed again
      {"01/15/2024 - 02/14/2024", "none"},
      {"1//2024", "none"},
      {"1/2/2024/5", "none"},  // four pieces
      {"1/2/2024/", "none"},   // an empty fourth piece still counts
      {"01/15/99999999999", "none"},
      {"4294967297/1/2024", "none"},
      {"02/30/2024", "none"},
      {"00/10/2024", "none"},
      {"10/00/2024", "none"},
      {"01/02/1899", "none"},
      {"1a/02/2024", "none"},
      {"01/02/20x4", "none"},
      // Month-name form.
      {"  Jan. 5, 2024. ", "2024-01-05"},
      {"January 5 2024", "2024-01-05"},
      {"Sept 30 24", "2024-09-30"},
      {"Dec 31,2023", "2023-12-31"},
      {"Feb\xC2\xA0" "29, 2024", "2024-02-29"},  // no-break space separates
      {"Feb 29, 2023", "none"},
      {"5 Jan 2024", "none"},
      {"January 5th, 2024", "none"},
      {"Jan 5", "none"},
      {"Jan 5 2024 x", "none"},
      {"Jan +5 2024", "2024-01-05"},
      {"Jan 5 -24", "none"},  // a negative year is no two-digit year
      {"", "none"},
      {" ,. ", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_or_none(parse_full_date(c.text)), c.expected) << "[" << c.text << "]";
}

// Without a year, the month is placed in the year of the nearer period end: Jun is 5 from January
// and 6 from December, so 2024; Jul is 6 and 5, so 2023.
TEST(DateTest, TransactionDatesInferTheYear) {
  const std::optional<StatementPeriod> dec_jan = period(2023, 12, 1, 2024, 1, 31);
  const std::optional<StatementPeriod> dec_feb = period(2023, 12, 1, 2024, 2, 29);
  const std::optional<StatementPeriod> march = period(2024, 3, 1, 2024, 3, 31);
  struct Case {
    std::string text;
    std::optional<StatementPeriod> period;
    int32_t default_year;
    std::string expected;
  };
  const Case cases[] = {
      {"12/28", dec_jan, 2024, "2023-12-28"},
      {"01/05", dec_jan, 2024, "2024-01-05"},
      {"Jun 5", dec_jan, 2024, "2024-06-05"},  // 6 is nearer to 1 than to 12
      {"Jul 5", dec_jan, 2024, "2023-07-05"},  // 7 is nearer to 12
      {"Jul 1", dec_feb, 2024, "2023-07-01"},  // a tie goes to the start year
      {"Dec 31", march, 2024, "2024-12-31"},   // both ends in one year
      {"03/15", std::nullopt, 2026, "2026-03-15"},
      {"02/29", std::nullopt, 2026, "none"},
      {"02/29", std::nullopt, 2024, "2024-02-29"},
      {"02/29", dec_feb, 2026, "2024-02-29"},
      {"01/15/2022", dec_jan, 2026, "2022-01-15"},  // a full date keeps its own year
      {"Jan 5,", dec_jan, 2026, "2024-01-05"},
      {"Jan 5,,", dec_jan, 2026, "2024-01-05"},
      {"Jan 5.", dec_jan, 2026, "none"},
      {"  1/5 ", dec_jan, 2026, "2024-01-05"},
      {"1/5/", dec_jan, 2026, "none"},
      {"123/4", dec_jan, 2026, "none"},
      {"02/30", dec_jan, 2026, "none"},
      {"13/01", dec_jan, 2026, "none"},
      {"Jan 123", dec_jan, 2026, "none"},
      {"Jan", dec_jan, 2026, "none"},
      {"5 Jan", dec_jan, 2026, "none"},
      {"Janvier 5", dec_jan, 2026, "none"},
      {"Jan 5 x", dec_jan, 2026, "none"},       // three words
      {"Jan 5 6", dec_jan, 2026, "2006-01-05"},  // three words that make a full date
  };
  // Without a period, the default year is used directly, so the date fails when that year has no
  // 29 February.
  for (const Case& c : cases) {
    EXPECT_EQ(iso_or_none(parse_transaction_date(c.text, c.period, c.default_year)), c.expected)
        << "[" << c.text << "]";
  }
}

// Skips n whitespace-separated tokens, including no-break spaces, and returns the rest unchanged,
// keeping its inner and trailing spaces; asking for more tokens than exist gives an empty string.
TEST(DateTest, ConsumeTokens) {
  struct Case {
    std::string text;
    size_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"01/15 PAYROLL  ACME 1,200.00", 1, "PAYROLL  ACME 1,200.00"},
      {"Jan 5 PAYROLL", 2, "PAYROLL"},
      {"Jan 5", 2, ""},
      {"Jan 5 2024   Coffee shop ", 3, "Coffee shop "},
      {"  Jan\t5\xC2\xA0Rent", 2, "Rent"},
      {"Jan 5", 3, ""},
      {"", 1, ""},
      {"   ", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consume_n_tokens(c.text, c.n), c.expected) << "[" << c.text << "] n=" << c.n;
  }
}

}  // namespace
}  // namespace quorvel::date
