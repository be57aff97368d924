// Row text readers: total lines, check numbers, references and payees at their marker boundaries.
#include "statement/row_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/text.h"

namespace quorvel::profiles {
namespace {

TEST(RowTextTest, TotalAndSummaryLines) {
  struct Case {
    std::string lower_text;
    bool expected;
  };
  const Case cases[] = {
      {"total deposits 1,234.56", true},
      {"total fees 12.00", true},
      {"subtotal", true},
      {"subtotals 5.00", true},
      {"beginning balance $1,000.00", true},
      {"ending balance 1,050.00", true},
      {"opening balance", true},
      {"closing balance", true},
      {"new balance 10.00", true},
      {"balance forward", true},
      {"previous balance 3.00", true},
      {"net change 12.00", true},
      {"deposits and credits total deposits 5.00", true},
      {"summary: total withdrawals 4.00", true},
      {"see total electronic payments", true},
      {"total checks paid", true},
      {"x total credits", true},
      {"x total debits", true},
      {"totals", false},
      {"total", false},
      {"deposit total", false},
      {"01/05 balance forward", false},  // only at the start
      {"payroll total-pay 12.00", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_total_or_summary_line(c.lower_text), c.expected) << c.lower_text;
}

TEST(RowTextTest, CheckNumbers) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"CHECK NO. 1234", "1234"},
      {"Check #12", std::nullopt},         // two digits
      {"check 123456789", std::nullopt},   // nine digits
      {"check 12345678", "12345678"},      // eight digits
      {"Check 123", "123"},                // three digits
      {"CHK # 00123", "00123"},            // leading zeros kept
      {"CHECK #  4521 PAID", "4521"},
      {"check #4521-A", "4521"},
      {"Check No 991", "991"},
      {"Check\xC2\xA0#123", std::nullopt},  // the no-break space is not part of the marker
      {"CHECK # 12 CHECK 3456", std::nullopt},  // only the first "check " occurrence counts
      {"Check #12 chk #345", "345"},       // a later marker is tried after a short run
      {"CHECKS 1234", std::nullopt},
      {"ACH DEBIT 12345", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_check_number(c.text), c.expected) << c.text;
}

TEST(RowTextTest, References) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"ACH CREDIT TRACE # 0210-0001 PPD", "0210-0001"},
      {"Ref: AB1", std::nullopt},         // three characters
      {"Ref: AB12", "AB12"},
      {"Ref: AB1 Trace: XY_99", "XY_99"},  // the search goes on with later markers
      {"PAID: 12345", "12345"},           // through "id:"
      {"Wire REF #Ab-9_xZ/77", "Ab-9_xZ"},  // letter case kept, run stops at "/"
      {"Conf # 77A1B", "77A1B"},
      {"TRN: 2024011500001", "2024011500001"},
      {"trace:\t\xC2\xA0QQ12", "QQ12"},    // leading Unicode white space skipped
      {"ref #  ", std::nullopt},
      {"REFERENCE 12345", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_reference(c.text), c.expected) << c.text;
}

TEST(RowTextTest, Payees) {
  struct Case {
    std::string description;
    std::string expected;
  };
  const Case cases[] = {
      {"ZELLE TO ACME - INVOICE 7", "ZELLE TO ACME"},
      {"AB - CD", "AB - CD"},  // the marker starts at byte 2
      {"ABC - CD", "ABC"},     // byte 3 cuts
      {"ONLINE TRANSFER REF #123 TO SAVINGS", "ONLINE TRANSFER"},
      {"Pay Ref: 1", "Pay Ref: 1"},
      {"Wire Ref 12 - x", "Wire"},
      {"ACME CORP PAYROLL PPD ID: 991", "ACME CORP PAYROLL PPD"},  // " ID:" cuts first, leaving no " PPD "
      {"ACME CORP PAYROLL PPD 991", "ACME CORP PAYROLL"},
      {"STRIPE TRANSFER CCD 123", "STRIPE TRANSFER"},
      {"NETFLIX.COM WEB 4", "NETFLIX.COM"},
      {"Deposit / Branch 12", "Deposit"},
      {"Card Trace 55", "Card"},
      {"Card trace 55", "Card trace 55"},  // markers are case-sensitive
      {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT", "ONE TWO THREE FOUR FIVE SIX SEVE"},
      {"ONE TWO THREE FOUR FIVE SIX SEV EIGHT", "ONE TWO THREE FOUR FIVE SIX SEV"},  // trailing blank dropped
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},     // exactly 32 bytes
      {"  padded payee  ", "padded payee"},
      {"AB - CD - EF", "AB - CD - EF"},  // only a marker's first place counts, and here it is too early
      {"ABCD / - X", "ABCD /"},          // " / " reaches past what " - " left, so it no longer cuts
      {"A REF B Ref C", "A REF B"},      // " Ref " cuts before " REF " is looked for
  };
  for (const Case& c : cases) EXPECT_EQ(payee_from_description(c.description), c.expected) << c.description;
}

TEST(RowTextTest, LongPayeesAreCutOnWholeCharacters) {
  // Thirty "é" (60 bytes) stay whole: the limit counts characters, and a cut never splits a sequence.
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(payee_from_description(accents), accents);

  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\xE2\x82\xAC";  // euro signs, 3 bytes each
  const std::string cut(payee_from_description(forty));
  EXPECT_EQ(cut, forty.substr(0, 32 * 3));
  EXPECT_EQ(text::sanitize_utf8(cut), cut);

  const std::string mixed = "CAF\xC3\x89 DU MONDE NOUVELLE ORL\xC3\x89" "ANS STORE 42";
  const std::string mixed_cut(payee_from_description(mixed));
  EXPECT_EQ(mixed_cut, "CAF\xC3\x89 DU MONDE NOUVELLE ORL\xC3\x89" "ANS S");
  EXPECT_EQ(text::sanitize_utf8(mixed_cut), mixed_cut);
}

}  // namespace
}  // namespace quorvel::profiles
