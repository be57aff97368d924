// Money text reading and writing: sign markers, currency prefixes, groups, limits and round trips.
#include "statement/amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::amount {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct ParseCase {
  std::string input;
  std::optional<ParsedAmount> expected;
};

void expect_cases(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    const std::optional<ParsedAmount> got = parse_amount_cents(c.input);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << "input: [" << c.input << "]";
    if (got) {
      EXPECT_EQ(got->cents, c.expected->cents) << "input: [" << c.input << "]";
      EXPECT_EQ(got->sign, c.expected->sign) << "input: [" << c.input << "]";
    }
  }
}

constexpr ExplicitSign kNone = ExplicitSign::none;
constexpr ExplicitSign kPos = ExplicitSign::positive;
constexpr ExplicitSign kNeg = ExplicitSign::negative;

TEST(AmountParseTest, PlainAndGroupedAmounts) {
  expect_cases({
      {"1,234.56", ParsedAmount{123456, kNone}},
      {"  1,234.56\t", ParsedAmount{123456, kNone}},
      {"0.01", ParsedAmount{1, kNone}},
      {"007.50", ParsedAmount{750, kNone}},
      {"1234567.89", ParsedAmount{123456789, kNone}},
      {"12,345,678.90", ParsedAmount{1234567890, kNone}},
      {"1234", std::nullopt},  // no decimals and no currency
      {"45.0", std::nullopt},
      {"45.000", std::nullopt},
      {".50", std::nullopt},
      {"1,23.45", std::nullopt},
      {"12,345,67.00", std::nullopt},
      {"1234,567.00", std::nullopt},
      {",123.00", std::nullopt},
      {"1,234,.00", std::nullopt},
      {"1.234,56", std::nullopt},
      {"1.234.56", std::nullopt},
      {"1 234.56", std::nullopt},
      {"1'234.56", std::nullopt},
      {"12.3a", std::nullopt},
      {"12.3", std::nullopt},
      {"12.a3", std::nullopt},
      {"\xD9\xA1.00", std::nullopt},  // Arabic-Indic digit one
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
  });
}

TEST(AmountParseTest, SignMarkersInTheirOrder) {
  expect_cases({
      {"-45.00", ParsedAmount{-4500, kNeg}},
      {"\xE2\x88\x92" "45.00", ParsedAmount{-4500, kNeg}},  // minus sign
      {"\xE2\x80\x93" "45.00", ParsedAmount{-4500, kNeg}},  // en dash
      {"- 45.00", ParsedAmount{-4500, kNeg}},
      {"45.00-", ParsedAmount{-4500, kNeg}},
      {"45.00 \xE2\x88\x92", ParsedAmount{-4500, kNeg}},
      {"45.00\xE2\x80\x93", std::nullopt},  // a trailing en dash is not a minus
      {"(45.00)", ParsedAmount{-4500, kNeg}},
      {"( 45.00 )", ParsedAmount{-4500, kNeg}},
      {"45.00 DR", ParsedAmount{-4500, kNeg}},
      {"45.00dr", ParsedAmount{-4500, kNeg}},
      {"+45.00", ParsedAmount{4500, kPos}},
      {"45.00 CR", ParsedAmount{4500, kPos}},
      {"45.00CR", ParsedAmount{4500, kPos}},
      {"45.00 cr", ParsedAmount{4500, kPos}},
      {"12.00 ACR", std::nullopt},  // "ACR" is no credit mark
      {"(45.00) CR", ParsedAmount{-4500, kNeg}},  // parentheses come after the suffix
      {"(+45.00)", ParsedAmount{4500, kPos}},     // the plus sign comes last
      {"-45.00 CR", ParsedAmount{-4500, kNeg}},   // leading minus comes after the suffix
      {"(45.00-)", ParsedAmount{-4500, kNeg}},
      {"+45.00-", ParsedAmount{-4500, kNeg}},  // trailing minus is the last marker
      {"-0.00", ParsedAmount{0, kNeg}},
      {"-1,234.56", ParsedAmount{-123456, kNeg}},
      {"-1,23.45", std::nullopt},
      {"-.50", std::nullopt},
      {"-1234", std::nullopt},  // a bare integer stays no amount with a minus in front
      {"-12.3.4", std::nullopt},
      {"0.00", ParsedAmount{0, kNone}},
      {"()", std::nullopt},
      {"( )", std::nullopt},
      {"(", std::nullopt},
      {"-", std::nullopt},
      {"CR", std::nullopt},
      {"DR", std::nullopt},
      {"5CR", std::nullopt},  // no decimals once the suffix is gone
      {"--45.00", ParsedAmount{-4500, kNeg}},  // a sign is read before and after the currency
  });
}

TEST(AmountParseTest, CurrencyPrefixes) {
  expect_cases({
      {"$1,234.56", ParsedAmount{123456, kNone}},
      {"USD 1,234", ParsedAmount{123400, kNone}},
      {"usd 5.00", ParsedAmount{500, kNone}},
      {"$ 5.00", ParsedAmount{500, kNone}},
      {"$\xC2\xA0" "5.00", ParsedAmount{500, kNone}},  // no-break space
      {"$5", ParsedAmount{500, kNone}},
      {"CAD5.25", ParsedAmount{525, kNone}},
      {"GBP 10.00", ParsedAmount{1000, kNone}},
      {"Eur 10.00", ParsedAmount{1000, kNone}},
      {"\xC2\xA3" "12.00", ParsedAmount{1200, kNone}},  // pound
      {"\xE2\x82\xAC" "12.00", ParsedAmount{1200, kNone}},  // euro
      {"-$45.00", ParsedAmount{-4500, kNeg}},
      {"$-45.00", ParsedAmount{-4500, kNeg}},
      {"$45.00-", ParsedAmount{-4500, kNeg}},
      {"+$45.00", ParsedAmount{4500, kPos}},
      {"($45.00)", ParsedAmount{-4500, kNeg}},
      {"$45.00 CR", ParsedAmount{4500, kPos}},
      {"USD $5.00", std::nullopt},  // only one prefix goes
      {"5.00 USD", std::nullopt},   // a trailing code stays
      {"$$5.00", std::nullopt},
      {"$", std::nullopt},
      {"$-", std::nullopt},
      {"$ ", std::nullopt},
      {"$1,234", ParsedAmount{123400, kNone}},
      {"$1,23", std::nullopt},
  });
}

TEST(AmountParseTest, SixtyFourBitLimit) {
  expect_cases({
      {"92233720368547758.07", ParsedAmount{kMax, kNone}},
      {"92,233,720,368,547,758.07", ParsedAmount{kMax, kNone}},
      {"-92233720368547758.07", ParsedAmount{-kMax, kNeg}},
      {"92233720368547758.08", std::nullopt},   // one cent more
      {"-92233720368547758.08", std::nullopt},  // the most negative value has no positive magnitude
      {"92233720368547759.00", std::nullopt},   // multiplication overflows
      {"9223372036854775808.00", std::nullopt},  // does not fit 64 bits at all
      {"$92233720368547758", ParsedAmount{9223372036854775800, kNone}},
      {"$92233720368547759", std::nullopt},
      {"0000000000000000000000001.00", ParsedAmount{100, kNone}},
  });
}

TEST(AmountFormatTest, DecimalAndDollarForms) {
  struct Case {
    int64_t cents;
    std::string decimal;
    std::string usd;
  };
  const Case cases[] = {
      {0, "0.00", "$0.00"},
      {5, "0.05", "$0.05"},
      {-5, "-0.05", "-$0.05"},
      {99, "0.99", "$0.99"},
      {100, "1.00", "$1.00"},
      {123456, "1234.56", "$1,234.56"},
      {100000, "1000.00", "$1,000.00"},
      {99999, "999.99", "$999.99"},
      {-123456789, "-1234567.89", "-$1,234,567.89"},
      {10000000, "100000.00", "$100,000.00"},
      {kMax, "92233720368547758.07", "$92,233,720,368,547,758.07"},
      {kMin, "-92233720368547758.08", "-$92,233,720,368,547,758.08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_cents_decimal(c.cents), c.decimal) << c.cents;
    EXPECT_EQ(format_cents_usd(c.cents), c.usd) << c.cents;
  }
}

TEST(AmountFormatTest, WrittenTextsReadBackToTheSameCents) {
  const int64_t values[] = {0, 1, -1, 5, 99, -100, 123456, -123456789, 100000, 999999999, kMax, -kMax,
                            kMin + 1};
  for (int64_t v : values) {
    for (const std::string& written : {format_cents_decimal(v), format_cents_usd(v)}) {
      const std::optional<ParsedAmount> back = parse_amount_cents(written);
      ASSERT_TRUE(back.has_value()) << written;
      EXPECT_EQ(back->cents, v) << written;
    }
  }
  // The most negative value's magnitude does not fit, so its texts are not read back.
  EXPECT_FALSE(parse_amount_cents(format_cents_decimal(kMin)).has_value());
  EXPECT_FALSE(parse_amount_cents(format_cents_usd(kMin)).has_value());
}

}  // namespace
}  // namespace quorvel::amount
