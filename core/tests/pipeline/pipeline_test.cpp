// Whole statements from positioned spans through layout, extraction and reconciliation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/engine.h"
#include "statement/fitids.h"
#include "statement_fixture.h"
#include "support/page_memory.h"

namespace quorvel::engine {
namespace {

using fixture::openssl_fitid;
using fixture::SpanBuilder;
using types::BankProfile;
using types::TransactionDirection;

// This is the exact status the reconciler gives when either header balance is absent. The no-text
// test compares against it.
constexpr std::string_view kMissingBalanceStatus =
    "Statement beginning or ending balance missing \u2014 enter header balances to verify reconciliation.";

// Expected rows sit on page 1, and their direction comes from direction_for_amount, the same sign
// rule the output must follow. Reference, fitid and running balance stay unset unless a test sets
// them.
types::Transaction row(std::string id, uint32_t line_index, std::string date, std::string raw_date, std::string payee,
                       std::string description, std::string section, int64_t cents, std::string source_file) {
  types::Transaction t;
  t.id = std::move(id);
  t.page = 1;
  t.line_index = line_index;
  t.date = std::move(date);
  t.raw_date = std::move(raw_date);
  t.payee = std::move(payee);
  t.description = std::move(description);
  t.section = std::move(section);
  t.amount_cents = cents;
  t.direction = types::direction_for_amount(cents);
  t.source_file = std::move(source_file);
  return t;
}

// Each at() call takes a vertical position and pairs of text with a horizontal position. The
// result is one Chase-like page with a deposits section and a withdrawals section, each followed
// by a total line.
std::vector<types::PageSpan> chase_statement() {
  SpanBuilder b;
  // Both sections print unsigned amounts, yet the expected withdrawals are negative, so the sign
  // comes from the section. The total lines and the page footer produce no rows.
  b.at(40, {{"JPMorgan Chase Bank, N.A.", 50}})
      .at(60, {{"Chase Business Complete Checking", 50}})
      .at(80, {{"Account Number:", 50}, {"000123456789", 200}})
      .at(100, {{"Statement Period: 01/01/2024 through 01/31/2024", 50}})
      .at(130, {{"Beginning Balance", 50}, {"$1,000.00", 445}})
      .at(150, {{"Ending Balance", 50}, {"$1,250.00", 445}})
      .at(180, {{"DEPOSITS AND ADDITIONS", 50}})
      .at(200, {{"DATE", 50}, {"DESCRIPTION", 100}, {"AMOUNT", 460}})
      .at(220, {{"01/05", 50}, {"ACME CORP PAYROLL ID: 9876543210", 100}, {"500.00", 460}})
      .at(240, {{"01/12", 50}, {"Remote Online Deposit 1", 100}, {"250.00", 460}})
      .at(260, {{"Total Deposits and Additions", 50}, {"$750.00", 455}})
      .at(290, {{"ELECTRONIC WITHDRAWALS", 50}})
      .at(310, {{"DATE", 50}, {"DESCRIPTION", 100}, {"AMOUNT", 460}})
      .at(330, {{"01/15", 50}, {"Online Payment 4412 To Acme Supply", 100}, {"300.00", 460}})
      .at(350, {{"01/20", 50}, {"Card Purchase 01/19 Coffee Shop", 100}, {"200.00", 460}})
      .at(370, {{"Total Electronic Withdrawals", 50}, {"$500.00", 455}})
      .at(760, {{"Page 1 of 1", 280}});
  return b.spans;
}

// The Chase page `copies` times, one page after another: its header and footer repeat as page furniture does.
std::vector<types::PageSpan> chase_pages(uint32_t copies) {
  // Copy k is moved k pages after the original, so N copies give N pages, each repeating the same
  // header and footer text.
  std::vector<types::PageSpan> spans;
  for (uint32_t copy = 0; copy < copies; ++copy) {
    for (types::PageSpan span : chase_statement()) {
      span.page += copy;
      spans.push_back(std::move(span));
    }
  }
  return spans;
}

TEST(PipelineTest, ChaseStatementWithTwoSections) {
  const std::string file = "chase-business.pdf";
  const types::StatementResult result = parse_statement_native(chase_statement(), file);

  types::StatementMetadata metadata;
  metadata.file_name = file;
  metadata.bank_profile = BankProfile::chase;
  metadata.bank_name = "Chase Business / Banking";
  metadata.account_label = "Business Checking";
  // The account number "000123456789" yields "6789" as its last four.
  metadata.account_last4 = "6789";
  metadata.currency = "USD";
  metadata.period_start = "2024-01-01";
  metadata.period_end = "2024-01-31";
  metadata.beginning_balance_cents = 100000;
  metadata.ending_balance_cents = 125000;
  metadata.page_count = 1;
  metadata.filtered_noise_lines = 1;
  EXPECT_EQ(result.metadata, metadata);

  const std::string deposits = "DEPOSITS AND ADDITIONS";
  const std::string withdrawals = "ELECTRONIC WITHDRAWALS";
  std::vector<types::Transaction> expected = {
      row("tx-0001", 9, "2024-01-05", "01/05", "ACME CORP PAYROLL", "ACME CORP PAYROLL ID: 9876543210", deposits, 50000,
          file),
      row("tx-0002", 10, "2024-01-12", "01/12", "Remote Online Deposit 1", "Remote Online Deposit 1", deposits, 25000,
          file),
      row("tx-0003", 14, "2024-01-15", "01/15", "Online Payment 4412 To Acme Supp",
          "Online Payment 4412 To Acme Supply", withdrawals, -30000, file),
      row("tx-0004", 15, "2024-01-20", "01/20", "Card Purchase 01/19 Coffee Shop", "Card Purchase 01/19 Coffee Shop",
          withdrawals, -20000, file),
  };
  expected[0].reference = "9876543210";
  // Each fitid key is date|cents|upper-cased description|1. Punctuation is removed rather than
  // replaced, so "ID: 9876543210" gives "ID 9876543210" and "01/19" gives "0119".
  expected[0].fitid = openssl_fitid("2024-01-05|50000|ACME CORP PAYROLL ID 9876543210|1");
  expected[1].fitid = openssl_fitid("2024-01-12|25000|REMOTE ONLINE DEPOSIT 1|1");
  expected[2].fitid = openssl_fitid("2024-01-15|-30000|ONLINE PAYMENT 4412 TO ACME SUPPLY|1");
  expected[3].fitid = openssl_fitid("2024-01-20|-20000|CARD PURCHASE 0119 COFFEE SHOP|1");
  ASSERT_EQ(result.transactions.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(result.transactions[i], expected[i]) << i;

  const types::ReconciliationSummary& r = result.reconciliation;
  EXPECT_EQ(r.beginning_balance_cents, 100000);
  // Credits are 50000 + 25000 = 75000 and debits are 30000 + 20000 = 50000. Then 100000 + 75000 -
  // 50000 = 125000, which matches the stated ending balance, so the discrepancy is 0.
  EXPECT_EQ(r.total_credits_cents, 75000);
  EXPECT_EQ(r.total_debits_cents, 50000);
  EXPECT_EQ(r.computed_ending_balance_cents, 125000);
  EXPECT_EQ(r.discrepancy_cents, 0);
  EXPECT_TRUE(r.has_statement_balances);
  // No balance column appears, so no row carries a running balance.
  EXPECT_FALSE(r.has_running_balance);
  EXPECT_TRUE(r.reconciled);
  EXPECT_EQ(r.status_message, "RECONCILED \u00b7 $1,000.00 + $750.00 \u2212 $500.00 = $1,250.00 ($0.00 variance)");
  EXPECT_TRUE(result.warnings.empty());
}

TEST(PipelineTest, SameResultWhateverTheSpanOrder) {
  std::vector<types::PageSpan> spans = chase_statement();
  // Reversing the spans must not change the result, and parsing twice must give the same
  // statement, so no state survives between calls.
  const types::StatementResult first = parse_statement_native(spans, "a.pdf");
  std::reverse(spans.begin(), spans.end());
  EXPECT_EQ(parse_statement_native(spans, "a.pdf"), first);
  EXPECT_EQ(parse_statement_native(spans, "a.pdf"), first);
}

// Spans the caller gives up are released as the engine goes (the lines once laid out, each line once read); the
// statement is the one read from spans the caller keeps, with its repeated furniture and continuation lines.
TEST(PipelineTest, SpansGivenUpGiveTheSameStatement) {
  // Four copies give four pages with repeated furniture, so the noise count is above zero, which
  // the test asserts.
  const std::vector<types::PageSpan> spans = chase_pages(4);
  const types::StatementResult kept = parse_statement_native(spans, "kept.pdf");
  ASSERT_FALSE(kept.transactions.empty());
  ASSERT_GT(kept.metadata.filtered_noise_lines, 0u);
  // The moved-in vector is expected to be empty afterwards, because the engine consumes the spans
  // it is given. The result must still match the parse of a kept copy.
  std::vector<types::PageSpan> given_up = spans;
  EXPECT_EQ(parse_statement_native(std::move(given_up), "kept.pdf", jobs::run_in_order), kept);
  EXPECT_TRUE(given_up.empty());
}

// A sink hears every stage end once, in order, and the engine's freed memory after the layout, several times while
// the rows are read (a long statement frees far more than progress::kFreedBytesPerCall) and once after them; the
// statement is the one parsed without a sink.
TEST(PipelineTest, ProgressSinkHearsTheStagesAndTheFreedMemory) {
  // Three thousand pages make enough spans for memory to be freed many times while the rows are
  // read.
  const std::vector<types::PageSpan> spans = chase_pages(3000);
  const types::StatementResult unheard = parse_statement_native(spans, "long.pdf");
  std::vector<std::string> heard;
  // What the pages' storage holds mapped when each thing is heard: it must leave as the rows are read.
  std::vector<uint64_t> mapped;
  // This baseline is taken before the parse, so later readings can be compared with it in whole
  // chunks.
  const uint64_t mapped_before = page_memory::mapped_bytes();
  progress::Sink sink;
  // Both callbacks push one reading into mapped and one name into heard, so mapped[i] always
  // belongs to heard[i].
  sink.stage_done = [&](progress::Stage stage) {
    mapped.push_back(page_memory::mapped_bytes());
    switch (stage) {
      case progress::Stage::layout: heard.emplace_back("layout"); return;
      case progress::Stage::header: heard.emplace_back("header"); return;
      case progress::Stage::rows: heard.emplace_back("rows"); return;
      case progress::Stage::fitids: heard.emplace_back("fitids"); return;
      case progress::Stage::reconcile: heard.emplace_back("reconcile"); return;
    }
  };
  sink.memory_freed = [&] {
    mapped.push_back(page_memory::mapped_bytes());
    heard.emplace_back("freed");
  };
  std::vector<types::PageSpan> given_up = spans;
  EXPECT_EQ(parse_statement_native(std::move(given_up), "long.pdf", jobs::run_in_order, sink), unheard);
  // The lambda returns the index of the first entry with that name, or the entry count if the name
  // never appears.
  const auto at = [&](std::string_view what) {
    return static_cast<size_t>(std::find(heard.begin(), heard.end(), what) - heard.begin());
  };
  // Apart from the freed entries, exactly five stage names were heard, which is one per stage.
  ASSERT_EQ(heard.size() - static_cast<size_t>(std::count(heard.begin(), heard.end(), "freed")), 5u);
  EXPECT_LT(at("layout"), at("header"));
  EXPECT_LT(at("header"), at("rows"));
  EXPECT_LT(at("rows"), at("fitids"));
  EXPECT_LT(at("fitids"), at("reconcile"));
  EXPECT_EQ(heard[at("layout") - 1], "freed") << "the spans are freed before the layout ends";
  EXPECT_EQ(heard[at("rows") - 1], "freed") << "the last lines are freed before the rows end";
  // A gap of at least three, with the entry just before rows being freed, means at least two freed
  // entries fall strictly between header and rows.
  EXPECT_GE(at("rows") - at("header"), 3u) << "no freed memory heard while the rows were read";
  EXPECT_EQ(heard.back(), "reconcile");

  // The pages' storage leaves the process page by page while the rows are read, not at the end: only the chunk
  // this thread still carves from stays.
  const uint64_t laid_out = mapped[at("layout")];
  // The reading is taken when rows is heard, after the last lines were freed.
  const uint64_t read = mapped[at("rows")];
  // After layout the storage is more than 8 chunks above the baseline, and after the rows at most
  // one chunk remains.
  EXPECT_GT(laid_out, mapped_before + 8 * page_memory::kChunkBytes);
  EXPECT_LE(read, mapped_before + page_memory::kChunkBytes);
  // The midpoint between the header and rows entries must be at least two chunks below the layout
  // peak and two above the end. This shows the storage falling gradually rather than all at once.
  const uint64_t halfway = mapped[(at("header") + at("rows")) / 2];
  EXPECT_LT(halfway, laid_out - 2 * page_memory::kChunkBytes);
  EXPECT_GT(halfway, read + 2 * page_memory::kChunkBytes);
}

// The period runs from December 15, 2023 to January 14, 2024, so the year-less dates 12/18 and
// 12/29 fall in 2023 and 01/03 falls in 2024.
TEST(PipelineTest, BankOfAmericaCrossYearRowsWithoutYears) {
  SpanBuilder b;
  // The debit section prints amounts already negative, and they must stay negative rather than be
  // flipped twice. "CHECKCARD 1228" must not produce a check number.
  b.at(40, {{"Bank of America, N.A.", 50}})
      .at(60, {{"Business Advantage Fundamentals Banking", 50}})
      .at(80, {{"Account number: 4321 8765 1111", 50}})
      .at(100, {{"Statement period: December 15, 2023 to January 14, 2024", 50}})
      .at(130, {{"Beginning balance on December 15, 2023", 50}, {"$2,000.00", 445}})
      .at(150, {{"Ending balance on January 14, 2024", 50}, {"$1,900.00", 445}})
      .at(180, {{"Deposits and other credits", 50}})
      .at(200, {{"Date", 50}, {"Description", 110}, {"Amount", 460}})
      .at(220, {{"12/18", 50}, {"Mobile Check Deposit", 110}, {"500.00", 460}})
      .at(240, {{"Total deposits and other credits", 50}, {"$500.00", 455}})
      .at(270, {{"ATM and debit card subtractions", 50}})
      .at(290, {{"Date", 50}, {"Description", 110}, {"Amount", 460}})
      .at(310, {{"12/29", 50}, {"CHECKCARD 1228 OFFICE DEPOT", 110}, {"-350.00", 455}})
      .at(330, {{"01/03", 50}, {"BKOFAMERICA ATM WITHDRWL", 110}, {"-250.00", 455}})
      .at(350, {{"Total ATM and debit card subtractions", 50}, {"-$600.00", 450}})
      .at(760, {{"Page 1 of 1", 280}});
  const types::StatementResult result = parse_statement_native(b.spans, "boa.pdf");

  EXPECT_EQ(result.metadata.bank_profile, BankProfile::bank_of_america);
  // The bank name is the profile's own name, not the header text with its ", N.A." suffix.
  EXPECT_EQ(result.metadata.bank_name, "Bank of America");
  EXPECT_EQ(result.metadata.account_label, "Business Checking");
  // Spaces inside the account number are skipped, so "4321 8765 1111" gives "1111".
  EXPECT_EQ(result.metadata.account_last4, "1111");
  EXPECT_EQ(result.metadata.period_start, "2023-12-15");
  EXPECT_EQ(result.metadata.period_end, "2024-01-14");
  struct Expected {
    std::string date;
    std::string raw_date;
    std::string section;
    int64_t cents;
  };
  const Expected expected[] = {
      {"2023-12-18", "12/18", "Deposits and other credits", 50000},
      {"2023-12-29", "12/29", "ATM and debit card subtractions", -35000},
      {"2024-01-03", "01/03", "ATM and debit card subtractions", -25000},
  };
  ASSERT_EQ(result.transactions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const types::Transaction& t = result.transactions[i];
    EXPECT_EQ(t.date, expected[i].date) << i;
    EXPECT_EQ(t.raw_date, expected[i].raw_date) << i;
    EXPECT_EQ(t.section, expected[i].section) << i;
    EXPECT_EQ(t.amount_cents, expected[i].cents) << i;
    EXPECT_EQ(t.check_number, std::nullopt) << i;
  }
  // Here 2000 + 500 - 600 = 1900, which matches the stated ending balance.
  EXPECT_TRUE(result.reconciliation.reconciled) << result.reconciliation.status_message;
  EXPECT_TRUE(result.warnings.empty());
}

TEST(PipelineTest, DualColumnLayoutWithRunningBalance) {
  SpanBuilder b;
  // An amount's column is picked by its horizontal position under the Deposits/Credits,
  // Withdrawals/Debits or balance header. For example, 1,000.00 at x 360 is a credit and 150.00 at
  // x 480 is a debit. "+100.00" at x 475 is still booked as -10000, so the column outweighs the
  // plus sign.
  b.at(40, {{"Wells Fargo Navigate Business Checking", 50}})
      .at(60, {{"Account number: 1234567890", 50}})
      .at(80, {{"Statement period: 03/01/2024 - 03/31/2024", 50}})
      .at(100, {{"Beginning balance on 3/1", 50}, {"$5,000.00", 445}})
      .at(120, {{"Ending balance on 3/31", 50}, {"$5,650.00", 445}})
      .at(150, {{"Transaction history", 50}})
      .at(170, {{"Date", 40},
                {"Description", 90},
                {"Deposits/Credits", 320},
                {"Withdrawals/Debits", 420},
                {"Ending daily balance", 520}})
      .at(190, {{"3/4", 40}, {"Online Transfer From Savings", 90}, {"1,000.00", 360}})
      .at(210, {{"3/4", 40}, {"Purchase Office Supply", 90}, {"150.00", 480}, {"5,850.00", 580}})
      .at(230, {{"3/15", 40}, {"ACH Payroll Debit", 90}, {"200.00", 480}})
      .at(250, {{"3/20", 40}, {"Client Payment Inv 1001", 90}, {"100.00", 370}, {"5,750.00", 580}})
      .at(270, {{"3/28", 40}, {"Monthly Service Fee", 90}, {"+100.00", 475}, {"5,650.00", 580}})
      .at(290, {{"Ending balance on 3/31", 40}, {"$5,650.00", 575}})
      .at(310, {{"Totals", 40}, {"$1,100.00", 355}, {"$450.00", 475}});
  const types::StatementResult result = parse_statement_native(b.spans, "wf.pdf");

  EXPECT_EQ(result.metadata.bank_profile, BankProfile::wells_fargo);
  EXPECT_EQ(result.metadata.account_last4, "7890");
  struct Expected {
    std::string date;
    std::string description;
    int64_t cents;
    std::optional<int64_t> balance;
  };
  // The running balances chain: 5000 + 1000 - 150 = 5850, then -200 gives 5650, +100 gives 5750,
  // and -100 gives 5650. Rows without a balance span get nullopt, and the closing "Ending balance"
  // and "Totals" lines produce no rows.
  const Expected expected[] = {
      {"2024-03-04", "Online Transfer From Savings", 100000, std::nullopt},
      {"2024-03-04", "Purchase Office Supply", -15000, 585000},
      {"2024-03-15", "ACH Payroll Debit", -20000, std::nullopt},
      {"2024-03-20", "Client Payment Inv 1001", 10000, 575000},
      {"2024-03-28", "Monthly Service Fee", -10000, 565000},
  };
  ASSERT_EQ(result.transactions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const types::Transaction& t = result.transactions[i];
    EXPECT_EQ(t.date, expected[i].date) << i;
    EXPECT_EQ(t.description, expected[i].description) << i;
    EXPECT_EQ(t.amount_cents, expected[i].cents) << i;
    EXPECT_EQ(t.direction, expected[i].cents < 0 ? TransactionDirection::debit : TransactionDirection::credit);
    EXPECT_EQ(t.running_balance_cents, expected[i].balance) << i;
    EXPECT_EQ(t.section, "Transaction history") << i;
  }
  EXPECT_TRUE(result.reconciliation.has_running_balance);
  EXPECT_TRUE(result.reconciliation.discrepancy_rows.empty());
  EXPECT_TRUE(result.reconciliation.reconciled) << result.reconciliation.status_message;
}

// A check row that prints only its running balance is kept with amount 0; the balance check then pinpoints it
// instead of the whole balance being booked as a withdrawal. Its account number stands beside the period.
TEST(PipelineTest, RowWithOnlyItsRunningBalanceIsPinpointed) {
  // The statement date printed beside the account number must not displace it, so the last four
  // stay "9012".
  SpanBuilder b;
  b.at(40, {{"Acme Community Bank", 50}})
      .at(60, {{"Account Number:", 50}, {"000123459012", 200}, {"Statement Date: 03/31/2024", 350}})
      .at(80, {{"Statement period: 03/01/2024 - 03/31/2024", 50}})
      .at(100, {{"Beginning balance", 50}, {"$5,000.00", 445}})
      .at(120, {{"Ending balance", 50}, {"$4,900.00", 445}})
      .at(150, {{"Transaction history", 50}})
      .at(170, {{"Date", 40},
                {"Description", 90},
                {"Deposits/Credits", 320},
                {"Withdrawals/Debits", 420},
                {"Ending daily balance", 520}})
      .at(190, {{"3/4", 40}, {"Deposit", 90}, {"1,000.00", 360}, {"6,000.00", 580}})
      .at(210, {{"3/6", 40}, {"Check 1043", 90}, {"4,900.00", 580}});
  const types::StatementResult result = parse_statement_native(b.spans, "checks.pdf");

  EXPECT_EQ(result.metadata.account_last4, "9012");
  ASSERT_EQ(result.transactions.size(), 2u);
  const types::Transaction& check = result.transactions[1];
  EXPECT_EQ(check.description, "Check 1043");
  EXPECT_EQ(check.check_number, "1043");
  // The check row has no amount span, so its amount is 0, and a zero amount gets the credit
  // direction.
  EXPECT_EQ(check.amount_cents, 0);
  EXPECT_EQ(check.direction, TransactionDirection::credit);
  EXPECT_EQ(check.running_balance_cents, 490000);
  const types::ReconciliationSummary& summary = result.reconciliation;
  EXPECT_FALSE(summary.reconciled);
  // The computed ending is 5000 + 1000 + 0 = 6000 against a stated 4900, which gives 110000. The
  // row's expected balance is 6000 carried over, and its delta is 4900 - 6000 = -110000.
  EXPECT_EQ(summary.discrepancy_cents, 110000);
  ASSERT_EQ(summary.discrepancy_rows.size(), 1u);
  EXPECT_EQ(summary.discrepancy_rows[0].transaction_id, "tx-0002");
  EXPECT_EQ(summary.discrepancy_rows[0].expected_balance_cents, 600000);
  EXPECT_EQ(summary.discrepancy_rows[0].delta_cents, -110000);
}

TEST(PipelineTest, SingleSignedAmountColumn) {
  SpanBuilder b;
  // A single Amount column holds amounts at slightly different x positions. A plus sign or no sign
  // means a credit, while both "-" and U+2212 mean a debit. With no section heading, the rows take
  // the section "Transactions".
  b.at(40, {{"Mercury", 50}})
      .at(60, {{"Mercury Checking", 50}})
      .at(80, {{"Account number: \u2022\u2022\u2022\u20224321", 50}})
      .at(100, {{"Statement period: Apr 1, 2024 - Apr 30, 2024", 50}})
      .at(120, {{"Opening balance", 50}, {"$10,000.00", 440}})
      .at(140, {{"Closing balance", 50}, {"$12,345.67", 440}})
      .at(170, {{"Date", 50}, {"Description", 110}, {"Amount", 440}})
      .at(190, {{"Apr 2", 50}, {"Client ACME Payment", 110}, {"+3,000.00", 430}})
      .at(210, {{"Apr 5", 50}, {"AWS", 110}, {"\u2212654.33", 440}})
      .at(230, {{"Apr 12", 50}, {"Refund", 110}, {"100.00", 445}})
      .at(250, {{"Apr 20", 50}, {"Office rent", 110}, {"-100.00", 440}});
  const types::StatementResult result = parse_statement_native(b.spans, "mercury.pdf");

  EXPECT_EQ(result.metadata.bank_profile, BankProfile::mercury);
  EXPECT_EQ(result.metadata.bank_name, "Mercury");
  EXPECT_EQ(result.metadata.account_last4, "4321");
  EXPECT_EQ(result.metadata.period_start, "2024-04-01");
  const std::pair<std::string, int64_t> expected[] = {
      {"Apr 2", 300000}, {"Apr 5", -65433}, {"Apr 12", 10000}, {"Apr 20", -10000}};
  ASSERT_EQ(result.transactions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(result.transactions[i].raw_date, expected[i].first) << i;
    EXPECT_EQ(result.transactions[i].amount_cents, expected[i].second) << i;
    EXPECT_EQ(result.transactions[i].section, "Transactions") << i;
  }
  // Here 10000 + 3000 - 654.33 + 100 - 100 = 12345.67, which matches the closing balance.
  EXPECT_TRUE(result.reconciliation.reconciled) << result.reconciliation.status_message;
}

TEST(PipelineTest, ChecksAndContinuationLinesAcrossAPage) {
  SpanBuilder b;
  // This bank matches no named profile, so the generic profile applies. The 05/07 row has only a
  // date and amount, and its description is "Check Paid" without a check number.
  b.at(40, {{"Acme Community Bank", 50}})
      .at(60, {{"Account #: 5555 0000 7777", 50}})
      .at(80, {{"Statement Period: 05/01/2024 to 05/31/2024", 50}})
      .at(100, {{"Previous balance", 50}, {"$3,000.00", 445}})
      .at(120, {{"New balance", 50}, {"$2,450.00", 445}})
      .at(150, {{"Checks Paid", 50}})
      .at(170, {{"Date Paid", 50}, {"Description", 120}, {"Amount", 460}})
      .at(190, {{"05/03", 50}, {"Check # 1042", 120}, {"150.00", 460}})
      .at(210, {{"05/07", 50}, {"90.00", 465}})
      .at(240, {{"Electronic Withdrawals", 50}})
      .at(260, {{"Date", 50}, {"Description", 120}, {"Amount", 460}})
      .at(280, {{"05/10", 50}, {"ONLINE PAYMENT TO", 120}, {"300.00", 460}})
      .at(300, {{"ACME SUPPLY INVOICE 7781", 120}})
      .at(760, {{"Page 1 of 2", 280}})
      .next_page()
      .at(40, {{"Acme Community Bank", 50}})
      .at(60, {{"REF # PMT20240510", 120}})
      .at(80, {{"05/20", 50}, {"SERVICE FEE", 120}, {"10.00", 470}})
      .at(100, {{"Total Electronic Withdrawals", 50}, {"$310.00", 455}})
      .at(120, {{"Thank you for banking with us", 120}})
      .at(760, {{"Page 2 of 2", 280}});
  // An empty file name still yields a source_file that is set to the empty string, not left
  // absent.
  const types::StatementResult result = parse_statement_native(b.spans, "");

  EXPECT_EQ(result.metadata.bank_profile, BankProfile::universal_adaptive);
  EXPECT_EQ(result.metadata.account_last4, "7777");
  EXPECT_EQ(result.metadata.page_count, 2u);
  EXPECT_EQ(result.metadata.filtered_noise_lines, 3u);  // both page numbers and the repeated bank name on page 2
  struct Expected {
    uint32_t page;
    std::string description;
    std::optional<std::string> check_number;
    std::optional<std::string> reference;
    int64_t cents;
  };
  const Expected expected[] = {
      {1, "Check # 1042", "1042", std::nullopt, -15000},
      {1, "Check Paid", std::nullopt, std::nullopt, -9000},
      {1, "ONLINE PAYMENT TO ACME SUPPLY INVOICE 7781 REF # PMT20240510", std::nullopt, "PMT20240510", -30000},
      {2, "SERVICE FEE", std::nullopt, std::nullopt, -1000},
  };
  ASSERT_EQ(result.transactions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const types::Transaction& t = result.transactions[i];
    EXPECT_EQ(t.page, expected[i].page) << i;
    EXPECT_EQ(t.description, expected[i].description) << i;
    EXPECT_EQ(t.check_number, expected[i].check_number) << i;
    EXPECT_EQ(t.reference, expected[i].reference) << i;
    EXPECT_EQ(t.amount_cents, expected[i].cents) << i;
    EXPECT_EQ(t.source_file, std::optional<std::string>("")) << i;
  }
  EXPECT_EQ(result.transactions[2].payee, "ONLINE PAYMENT TO");
  EXPECT_EQ(result.transactions[2].fitid,
            openssl_fitid("2024-05-10|-30000|ONLINE PAYMENT TO ACME SUPPLY INVOICE 7781 REF  PMT20240510|1"));
  // Here 3000 - 150 - 90 - 300 - 10 = 2450, which matches the new balance.
  EXPECT_TRUE(result.reconciliation.reconciled) << result.reconciliation.status_message;
}

// The banks no sample statement covers: their profile, what the header gives and how their rows are signed.
TEST(PipelineTest, CardAndPaymentPlatformProfiles) {
  struct Case {
    std::string name;
    std::vector<types::PageSpan> spans;
    BankProfile profile;
    std::string bank_name;
    std::string label;
    std::string currency;
    std::string last4;
    std::vector<int64_t> amounts;
    std::vector<std::optional<int64_t>> balances;
  };
  SpanBuilder amex;
  // The card statement books charges as negative and payments as positive, including the first
  // charge, which comes before any section heading. "Card Ending 1-23005" gives "3005".
  amex.at(40, {{"American Express", 50}})
      .at(60, {{"Business Platinum Card", 50}})
      .at(80, {{"Card Ending 1-23005", 50}})
      .at(100, {{"Billing period: 01/16/2024 to 02/15/2024", 50}})
      .at(120, {{"Previous Balance", 50}, {"$1,200.00", 445}})
      .at(140, {{"New Balance", 50}, {"$1,530.25", 445}})
      .at(170, {{"01/17", 50}, {"ANNUAL FEE", 110}, {"695.00", 460}})
      .at(190, {{"Payments and Credits", 50}})
      .at(210, {{"01/20", 50}, {"ONLINE PAYMENT THANK YOU", 110}, {"1,200.00", 450}})
      .at(230, {{"New Charges", 50}})
      .at(250, {{"01/22", 50}, {"DELTA AIR LINES", 110}, {"530.25", 460}})
      .at(270, {{"Other Charges", 50}})
      .at(290, {{"01/25", 50}, {"LATE FEE", 110}, {"39.00", 465}});
  SpanBuilder stripe;
  // The Stripe lines carry ISO dates, an account id "acct_1234" that gives "1234", and signs
  // printed before the dollar sign.
  stripe.at(40, {{"Stripe Balance statement", 50}})
      .at(60, {{"Account #: acct_1234", 50}})
      .at(80, {{"Period: 2024-06-01 - 2024-06-30", 50}})
      .at(100, {{"Starting balance", 50}, {"$0.00", 455}})
      .at(120, {{"Ending balance", 50}, {"$1,880.00", 445}})
      .at(150, {{"Date", 50}, {"Type", 110}, {"Description", 200}, {"Amount", 460}})
      .at(170, {{"2024-06-03", 50}, {"payout", 110}, {"Payout to bank", 200}, {"$2,000.00", 445}})
      .at(190, {{"2024-06-04", 50}, {"fee", 110}, {"Stripe fees", 200}, {"-$120.00", 450}});
  SpanBuilder wise;
  // The currency comes from its own header line. The euro amounts keep their sign before the
  // symbol, and the Running balance column fills each row's balance.
  wise.at(40, {{"Wise Business", 50}})
      .at(60, {{"Currency: EUR", 50}})
      .at(80, {{"Account number: 98765432", 50}})
      .at(100, {{"1 May 2024 \u2013 31 May 2024", 50}})
      .at(120, {{"Opening balance", 50}, {"\u20ac1,000.00", 445}})
      .at(140, {{"Closing balance", 50}, {"\u20ac1,155.00", 445}})
      .at(170, {{"Date", 50}, {"Details", 120}, {"Amount", 400}, {"Running balance", 480}})
      .at(190, {{"May 3, 2024", 50}, {"Card payment Lidl", 120}, {"-\u20ac45.00", 400}, {"\u20ac955.00", 500}})
      .at(210, {{"May 9, 2024", 50}, {"Received from Acme GmbH", 120}, {"\u20ac200.00", 400}, {"\u20ac1,155.00", 495}});
  const Case cases[] = {
      {"amex",
       amex.spans,
       BankProfile::amex,
       "American Express",
       "Credit Card",
       "USD",
       "3005",
       {-69500, 120000, -53025, -3900},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"stripe",
       stripe.spans,
       BankProfile::stripe,
       "Stripe Balance",
       "Checking Account",
       "USD",
       "1234",
       {200000, -12000},
       {std::nullopt, std::nullopt}},
      {"wise",
       wise.spans,
       BankProfile::wise,
       "Wise Business",
       "Checking Account",
       "EUR",
       "5432",
       {-4500, 20000},
       {95500, 115500}},
  };
  for (const Case& c : cases) {
    const types::StatementResult result = parse_statement_native(c.spans, c.name + ".pdf");
    EXPECT_EQ(result.metadata.bank_profile, c.profile) << c.name;
    EXPECT_EQ(result.metadata.bank_name, c.bank_name) << c.name;
    EXPECT_EQ(result.metadata.account_label, c.label) << c.name;
    EXPECT_EQ(result.metadata.currency, c.currency) << c.name;
    EXPECT_EQ(result.metadata.account_last4, c.last4) << c.name;
    std::vector<int64_t> amounts;
    std::vector<std::optional<int64_t>> balances;
    for (const types::Transaction& t : result.transactions) {
      amounts.push_back(t.amount_cents);
      balances.push_back(t.running_balance_cents);
    }
    EXPECT_EQ(amounts, c.amounts) << c.name;
    EXPECT_EQ(balances, c.balances) << c.name;
    // Empty warnings for each case mean rows and both header balances were found.
    EXPECT_TRUE(result.warnings.empty()) << c.name;
  }
}

TEST(PipelineTest, NoTextGivesAnEmptyStatementWithBothWarnings) {
  // The blank spans hold only whitespace, including a no-break space, on pages 3 and 1. Because
  // page_count stays at its default in the expected result, blank pages are not counted.
  const std::vector<types::PageSpan> blank = {{3, 10, 10, 20, 10, "  "}, {1, 10, 30, 20, 10, "\t\u00a0"}};
  for (const auto& spans : {std::vector<types::PageSpan>{}, blank}) {
    const types::StatementResult result = parse_statement_native(spans, "scan.pdf");
    types::StatementResult expected;
    expected.metadata.file_name = "scan.pdf";
    expected.metadata.bank_profile = BankProfile::universal_adaptive;
    expected.metadata.bank_name = "Universal Adaptive";
    expected.reconciliation.status_message = std::string(kMissingBalanceStatus);
    expected.warnings = {
        "No transaction rows were detected in this PDF. Verify it contains selectable text (not a flat scanned "
        "image).",
        "Beginning or Ending balance was not automatically found in the statement header; you can set them "
        "manually to reconcile."};
    // The span count in the message tells the two inputs apart when one fails.
    EXPECT_EQ(result, expected) << spans.size();
  }
}

// Statement-like noise: whatever the words and positions, the result keeps the record invariants.
TEST(PipelineTest, ArbitraryStatementTextKeepsTheInvariants) {
  // The first five words are date forms, which the row-start choice below relies on. The list also
  // holds an invalid day, a value near the int64 limit, section and header phrases, and page
  // furniture.
  const std::vector<std::string> words = {
      "01/05", "12/31", "Jan 5", "2024-02-29", "02/30", "1,234.56", "-45.00", "(12.00)", "45.00 DR", "+3.00",
      "$0.00", "9223372036854775807.00", "Beginning Balance", "Ending Balance", "DEPOSITS AND ADDITIONS",
      "Checks Paid", "Total ", "Account Summary", "Date", "Description", "Amount", "Balance", "Deposits",
      "Withdrawals", "Account Number: 12", "Period: 01/01/2024 to 01/31/2024", "AMEX", "Caf\u00e9 \u2013 \u20ac5.00",
      "REF # X1", "Check # 0012345", "\xff\xfe", "Page 1 of 2", ""};
  // The fixed seed makes every run generate the same 300 documents, so a failure can be
  // reproduced.
  std::mt19937 generator(1105);
  size_t rows_seen = 0;
  for (int document = 0; document < 300; ++document) {
    std::vector<types::PageSpan> spans;
    // Between 0 and 39 lines are made, so some documents have no spans at all.
    const int lines = static_cast<int>(generator() % 40);
    for (int line = 0; line < lines; ++line) {
      const uint32_t page = 1 + generator() % 3;
      const double y = 20.0 + 15.0 * static_cast<double>(line % 50) + static_cast<double>(generator() % 5);
      double x = static_cast<double>(generator() % 80);
      const int pieces = 1 + static_cast<int>(generator() % 5);
      for (int piece = 0; piece < pieces; ++piece) {
        // Rows start with a date more often than not, so that the row rules are reached.
        const size_t word = piece == 0 && generator() % 3 != 0 ? generator() % 5 : generator() % words.size();
        // The two sizes range from -10 to 109 and from 0 to 13, so zero and negative sizes occur.
        spans.push_back(types::PageSpan{page, x, y, static_cast<double>(generator() % 120) - 10,
                                        static_cast<double>(generator() % 14), words[word]});
        // Each further piece starts 40 to 239 units to the right of the previous one.
        x += 40 + static_cast<double>(generator() % 200);
      }
    }
    const types::StatementResult result = parse_statement_native(spans, "fuzz.pdf");
    rows_seen += result.transactions.size();
    for (size_t i = 0; i < result.transactions.size(); ++i) {
      const types::Transaction& t = result.transactions[i];
      // Ids are numbered from 1 in output order, with no gaps.
      EXPECT_EQ(t.id, fitids::transaction_id(i + 1));
      EXPECT_EQ(t.direction, types::direction_for_amount(t.amount_cents));
      EXPECT_EQ(t.fitid.size(), 22u);
      EXPECT_EQ(t.date.size(), 10u);
      EXPECT_FALSE(t.description.empty());
      EXPECT_EQ(t.source_file, std::optional<std::string>("fuzz.pdf"));
    }
    // There are no rows exactly when the first warning is the one that starts with "No ", so that
    // warning always comes first.
    EXPECT_EQ(result.transactions.empty(), !result.warnings.empty() && result.warnings.front().starts_with("No "));
  }
  // More than 100 rows across all documents means the per-row invariants above were actually
  // exercised.
  EXPECT_GT(rows_seen, 100u) << "the generated text should also make rows";
}

}  // namespace
}  // namespace quorvel::engine
