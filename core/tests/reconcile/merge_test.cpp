// Statement merge: order, balance hand-overs, renumbered rows and FITIDs, duplicate hints, metadata, JSON form.
#include "reconcile/merge.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reconcile/reconcile.h"
#include "statement/types_json.h"
#include "transaction_fixture.h"

namespace quorvel::merge {
namespace {

using types::StatementResult;
using types::Transaction;

Transaction row(std::string date, int64_t amount_cents, std::string description,
                std::optional<std::string> source_file = std::nullopt) {
  Transaction t = fixture::transaction("tx-0099", std::move(date), amount_cents, std::move(description));
  t.source_file = std::move(source_file);
  return t;
}

StatementResult statement(std::string file_name, std::optional<std::string> period_start,
                          std::vector<Transaction> rows = {}) {
  StatementResult s;
  s.metadata.file_name = std::move(file_name);
  s.metadata.period_start = std::move(period_start);
  s.transactions = std::move(rows);
  s.warnings = {"a warning of the source statement"};
  return s;
}

StatementResult with_balances(StatementResult s, std::optional<int64_t> beginning, std::optional<int64_t> ending) {
  s.metadata.beginning_balance_cents = beginning;
  s.metadata.ending_balance_cents = ending;
  return s;
}

// Each byte becomes two characters, the high four bits first and then the low four, so count bytes
// give 2 × count characters; for example, byte 0xA7 becomes "A7" when upper is set and "a7"
// otherwise.
std::string hex(const unsigned char* bytes, size_t count, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Hashes the whole text with SHA-256 and encodes only the first `bytes` bytes of the digest.
// FITIDs use 10 bytes in upper case, giving 20 characters after "QV". Group names use 8 bytes in
// lower case, giving the 16 characters checked at the group-name test.
std::string openssl_sha256_hex(const std::string& text, size_t bytes, bool upper) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return hex(digest, bytes, upper);
}

// Rebuilds the sorted statement order from the hand-over checks: the first check adds both its
// from and to files, and each later check adds only its to file. N statements give N−1 checks and
// so N names. A single statement has no checks and gives an empty list, which is why every
// ordering case below has at least two statements.
std::vector<std::string> file_names_in_order(const StatementMergeResult& result) {
  std::vector<std::string> names;
  for (const ContinuityCheck& check : result.continuity_checks) {
    if (names.empty()) names.push_back(check.from_file);
    names.push_back(check.to_file);
  }
  return names;
}

TEST(MergeTest, EmptyListGivesTheFixedEmptyMerge) {
  const StatementMergeResult result = merge_statements({});
  EXPECT_EQ(result.source_count, 0u);
  EXPECT_TRUE(result.all_continuous);
  EXPECT_TRUE(result.continuity_checks.empty());
  EXPECT_TRUE(result.duplicate_hints.empty());
  types::StatementMetadata expected;
  expected.file_name = "merged-empty.pdf";
  expected.bank_profile = types::BankProfile::universal_adaptive;
  expected.bank_name = "Merged Statements";
  expected.account_label = "Checking Account";
  expected.account_last4 = "0000";
  expected.currency = "USD";
  const types::StatementMetadata& m = result.merged.metadata;
  EXPECT_EQ(m, expected);
  EXPECT_TRUE(result.merged.transactions.empty());
  EXPECT_FALSE(result.merged.reconciliation.reconciled);
  EXPECT_EQ(result.merged.reconciliation, reconcile::reconcile_transactions(m, {}));
  EXPECT_EQ(result.merged.warnings, std::vector<std::string>{"No statements provided for merge."});
}

// With one statement there is no hand-over to check. The source's own warning from statement() is
// expected to be dropped, and the file name follows the pattern merged-<count>files.pdf.
TEST(MergeTest, OneStatementIsRenumberedAndRecomputed) {
  StatementResult source = with_balances(statement("jan.pdf", "2024-01-01"), 100000, 90000);
  source.metadata.bank_profile = types::BankProfile::chase;
  source.metadata.bank_name = "Chase Business / Banking";
  source.metadata.page_count = 3;
  source.metadata.filtered_noise_lines = 7;
  // This row brings its own source file, which must survive the merge. The second row has none and
  // is expected to take the statement's file name, "jan.pdf".
  Transaction kept = row("2024-01-05", -10000, "Coffee #1", "original.pdf");
  Transaction inconsistent = row("2024-01-06", 2500, "Refund");
  inconsistent.direction = types::TransactionDirection::debit;  // a merge copies, it does not correct
  inconsistent.edited = true;
  source.transactions = {kept, inconsistent};

  const StatementMergeResult result = merge_statements({source});
  EXPECT_EQ(result.source_count, 1u);
  EXPECT_TRUE(result.continuity_checks.empty());
  EXPECT_TRUE(result.all_continuous);
  EXPECT_TRUE(result.merged.warnings.empty());
  EXPECT_EQ(result.merged.metadata.file_name, "merged-1files.pdf");
  EXPECT_EQ(result.merged.metadata.bank_profile, types::BankProfile::chase);
  EXPECT_EQ(result.merged.metadata.page_count, 3u);
  EXPECT_EQ(result.merged.metadata.filtered_noise_lines, 7u);

  const std::vector<Transaction>& rows = result.merged.transactions;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "tx-0001");
  EXPECT_EQ(rows[1].id, "tx-0002");
  EXPECT_EQ(rows[0].source_file, "original.pdf");
  EXPECT_EQ(rows[1].source_file, "jan.pdf");
  // The FITID is "QV" plus the SHA-256 prefix of "date|amount|DESCRIPTION|occurrence". Here the
  // description "Coffee #1" becomes "COFFEE 1": letters are upper-cased, the '#' is dropped and
  // the space is kept. The trailing 1 counts how many rows with that date, amount and description
  // the merge has seen so far.
  EXPECT_EQ(rows[0].fitid, "QV" + openssl_sha256_hex("2024-01-05|-10000|COFFEE 1|1", 10, true));
  EXPECT_EQ(rows[1].fitid, "QV" + openssl_sha256_hex("2024-01-06|2500|REFUND|1", 10, true));
  EXPECT_EQ(rows[1].direction, types::TransactionDirection::debit);
  EXPECT_TRUE(rows[1].edited);
  EXPECT_EQ(rows[0].line_index, 12u);
  EXPECT_EQ(rows[0].raw_date, "Jan 5");
  // The reconciliation is expected to be recomputed from the merged metadata and rows, not copied
  // from the source statement.
  EXPECT_EQ(result.merged.reconciliation,
            reconcile::reconcile_transactions(result.merged.metadata, result.merged.transactions));
}

// The sort key is period_start, then the first row's date when there is no period start. A
// statement with neither sorts before any dated one. Ties are broken by file name, and statements
// equal in both keys keep their input order.
TEST(MergeTest, OrdersByPeriodStartThenFirstRowDateThenFileName) {
  struct Case {
    std::string name;
    std::vector<StatementResult> input;
    std::vector<std::string> expected_order;
  };
  const Case cases[] = {
      {"reverse month order",
       {statement("feb.pdf", "2024-02-01"), statement("jan.pdf", "2024-01-01")},
       {"jan.pdf", "feb.pdf"}},
      {"no period start: first row's date",
       {statement("feb.pdf", "2024-02-01"), statement("undated.pdf", std::nullopt, {row("2024-01-15", 1, "x")})},
       {"undated.pdf", "feb.pdf"}},
      {"neither period nor rows sorts first",
       {statement("jan.pdf", "2024-01-01"), statement("blank.pdf", std::nullopt)},
       {"blank.pdf", "jan.pdf"}},
      {"equal keys by file name",
       {statement("b.pdf", "2024-01-01"), statement("a.pdf", "2024-01-01")},
       {"a.pdf", "b.pdf"}},
      {"file names compare byte by byte (upper case first)",
       {statement("apr.pdf", "2024-01-01"), statement("Zed.pdf", "2024-01-01")},
       {"Zed.pdf", "apr.pdf"}},
      {"keys compare as text, not as dates",
       {statement("sep.pdf", "2024-9-30"), statement("oct.pdf", "2024-10-01")},
       {"oct.pdf", "sep.pdf"}},
      {"equal in both keep input order",
       {statement("same.pdf", "2024-01-01", {row("2024-01-02", 1, "first")}),
        statement("same.pdf", "2024-01-01", {row("2024-01-03", 2, "second")}),
        statement("same.pdf", "2024-01-01", {row("2024-01-04", 3, "third")})},
       {"same.pdf", "same.pdf", "same.pdf"}},
  };
  // "Zed.pdf" precedes "apr.pdf" because 'Z' is byte 0x5A and 'a' is 0x61. "2024-10-01" precedes
  // "2024-9-30" because the texts first differ at '1' versus '9'.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementMergeResult result = merge_statements(c.input);
    EXPECT_EQ(file_names_in_order(result), c.expected_order);
  }
  // The tie case uses one file name three times, so the names cannot show order. The row
  // descriptions are checked instead, proving the sort keeps input order among equals.
  const StatementMergeResult ties = merge_statements(cases[6].input);
  ASSERT_EQ(ties.merged.transactions.size(), 3u);
  EXPECT_EQ(ties.merged.transactions[0].description, "first");
  EXPECT_EQ(ties.merged.transactions[2].description, "third");
}

// The gap is next beginning minus previous ending, with a missing balance counted as 0. A
// hand-over is continuous only when both balances are present and equal: 504250 − 500000 gives a
// gap of 4250, which is not continuous. Differences outside the int64_t range are expected to
// clamp to the nearest limit: kMax − kMin gives kMax and kMin − kMax gives kMin.
TEST(MergeTest, ContinuityOfEachHandOver) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    std::string name;
    std::optional<int64_t> jan_ending, feb_beginning;
    int64_t prev, next, gap;
    bool continuous;
  };
  const Case cases[] = {
      {"equal balances", 500000, 500000, 500000, 500000, 0, true},
      {"february without beginning", 500000, std::nullopt, 500000, 0, -500000, false},
      {"january without ending", std::nullopt, 500000, 0, 500000, 500000, false},
      {"both missing is a gap of zero but not continuous", std::nullopt, std::nullopt, 0, 0, 0, false},
      {"zero is a printed balance", 0, 0, 0, 0, 0, true},
      {"later balance higher", 500000, 504250, 500000, 504250, 4250, false},
      {"gap beyond the 64-bit range stays positive", kMin, kMax, kMin, kMax, kMax, false},
      {"gap below the 64-bit range stays negative", kMax, kMin, kMax, kMin, kMin, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statements are passed in reverse so that sorting must put jan before feb. The other
    // balances (1 and 2) never take part in the single jan-to-feb hand-over.
    const StatementMergeResult result =
        merge_statements({with_balances(statement("feb.pdf", "2024-02-01"), c.feb_beginning, 1),
                          with_balances(statement("jan.pdf", "2024-01-01"), 2, c.jan_ending)});
    ASSERT_EQ(result.continuity_checks.size(), 1u);
    const ContinuityCheck& check = result.continuity_checks[0];
    EXPECT_EQ(check.from_file, "jan.pdf");
    EXPECT_EQ(check.to_file, "feb.pdf");
    EXPECT_EQ(check.prev_ending_cents, c.prev);
    EXPECT_EQ(check.next_beginning_cents, c.next);
    EXPECT_EQ(check.gap_cents, c.gap);
    EXPECT_EQ(check.continuous, c.continuous);
    EXPECT_EQ(result.all_continuous, c.continuous);
    const std::vector<std::string> gap_warning = {std::string(kContinuityGapWarning)};
    EXPECT_EQ(result.merged.warnings, c.continuous ? std::vector<std::string>{} : gap_warning);
  }
}

// The hand-overs are 200→200 (continuous), 300→301 (gap of 1) and 400→400 (continuous). One broken
// link among the three is enough to make all_continuous false.
TEST(MergeTest, OneBrokenHandOverAmongSeveralClearsAllContinuous) {
  const StatementMergeResult result = merge_statements({with_balances(statement("jan.pdf", "2024-01-01"), 100, 200),
                                                        with_balances(statement("feb.pdf", "2024-02-01"), 200, 300),
                                                        with_balances(statement("mar.pdf", "2024-03-01"), 301, 400),
                                                        with_balances(statement("apr.pdf", "2024-04-01"), 400, 500)});
  ASSERT_EQ(result.continuity_checks.size(), 3u);
  EXPECT_TRUE(result.continuity_checks[0].continuous);
  EXPECT_FALSE(result.continuity_checks[1].continuous);
  EXPECT_EQ(result.continuity_checks[1].gap_cents, 1);
  EXPECT_TRUE(result.continuity_checks[2].continuous);
  EXPECT_FALSE(result.all_continuous);
}

// Feb is passed first, yet sorting puts jan first. The bank, account, currency, period start and
// beginning balance come from the first statement. The period end and ending balance come from the
// last. Page counts and noise lines are summed: 2+3=5 and 4+5=9.
TEST(MergeTest, MetadataFromFirstAndLastStatementsAndCountsSummed) {
  StatementResult jan =
      with_balances(statement("jan.pdf", "2024-01-01", {row("2024-01-05", 50000, "Deposit")}), 100000, 150000);
  jan.metadata.bank_profile = types::BankProfile::wells_fargo;
  jan.metadata.bank_name = "Wells Fargo";
  jan.metadata.account_label = "Business Checking";
  jan.metadata.account_last4 = "4321";
  jan.metadata.currency = "CAD";
  jan.metadata.period_end = "2024-01-31";
  jan.metadata.page_count = 2;
  jan.metadata.filtered_noise_lines = 4;
  StatementResult feb =
      with_balances(statement("feb.pdf", "2024-02-01", {row("2024-02-05", -30000, "Rent")}), 150000, 120000);
  feb.metadata.bank_profile = types::BankProfile::chase;
  feb.metadata.bank_name = "Other";
  feb.metadata.period_end = "2024-02-29";
  feb.metadata.page_count = 3;
  feb.metadata.filtered_noise_lines = 5;
  StatementResult huge = statement("huge.pdf", "2024-03-01");
  // Adding jan's 2 pages to this value would exceed uint32_t. The assertion below expects the sum
  // to stop at the maximum.
  huge.metadata.page_count = std::numeric_limits<uint32_t>::max();

  const StatementMergeResult result = merge_statements({feb, jan});
  types::StatementMetadata expected = jan.metadata;
  expected.file_name = "merged-2files.pdf";
  expected.period_end = "2024-02-29";
  expected.ending_balance_cents = 120000;
  expected.page_count = 5;
  expected.filtered_noise_lines = 9;
  EXPECT_EQ(result.merged.metadata, expected);
  // Reconciled because 100000 + 50000 − 30000 equals the ending balance of 120000 taken from feb.
  EXPECT_TRUE(result.merged.reconciliation.reconciled);
  EXPECT_EQ(result.merged.reconciliation.total_credits_cents, 50000);
  EXPECT_EQ(result.merged.reconciliation.total_debits_cents, 30000);

  // A page count cannot wrap round to a small number.
  EXPECT_EQ(merge_statements({jan, huge}).merged.metadata.page_count, std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(merge_statements({jan, feb, huge}).merged.metadata.file_name, "merged-3files.pdf");
}

// Occurrence counters for FITIDs run across the whole merge, not per file. Jan's "COFFEE" and
// feb's first "Coffee" share date, amount and normalized text, so they get 1 and 2. Feb's
// 2024-02-01 row has a different key and starts again at 1.
TEST(MergeTest, RowsKeepStatementOrderAndFitidsCountAcrossFiles) {
  // February's rows come first in its file but after January's in the merge; rows are not sorted by date.
  const StatementMergeResult result = merge_statements(
      {statement("feb.pdf", "2024-02-01", {row("2024-02-20", -450, "Coffee"), row("2024-02-01", -450, "Coffee")}),
       statement("jan.pdf", "2024-01-01", {row("2024-02-20", -450, "COFFEE")})});
  const std::vector<Transaction>& rows = result.merged.transactions;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].source_file, "jan.pdf");
  EXPECT_EQ(rows[1].date, "2024-02-20");
  EXPECT_EQ(rows[2].date, "2024-02-01");
  EXPECT_EQ(rows[0].fitid, "QV" + openssl_sha256_hex("2024-02-20|-450|COFFEE|1", 10, true));
  EXPECT_EQ(rows[1].fitid, "QV" + openssl_sha256_hex("2024-02-20|-450|COFFEE|2", 10, true));
  EXPECT_EQ(rows[2].fitid, "QV" + openssl_sha256_hex("2024-02-01|-450|COFFEE|1", 10, true));
}

// IDs are "tx-" plus the 1-based position, padded to four digits. Positions above 9999 are written
// in full, so index 9999 (the 10000th row) is "tx-10000".
TEST(MergeTest, IdsWidenPastFourDigits) {
  std::vector<Transaction> many(10000, row("2024-01-02", 1, "x"));
  const StatementMergeResult result = merge_statements(
      {statement("big.pdf", "2024-01-01", many), statement("more.pdf", "2024-02-01", {row("2024-02-01", 1, "y")})});
  ASSERT_EQ(result.merged.transactions.size(), 10001u);
  EXPECT_EQ(result.merged.transactions[9998].id, "tx-9999");
  EXPECT_EQ(result.merged.transactions[9999].id, "tx-10000");
  EXPECT_EQ(result.merged.transactions[10000].id, "tx-10001");
}

// Rows are grouped by date, amount and a normalized description. A group becomes a hint only when
// its rows come from at least two source files; the row's own source_file counts when it is set.
// Each hint lists the IDs in merge order and keeps the first row's date, amount and original
// description. Hints are ordered by date.
TEST(MergeTest, DuplicateHintsAcrossFilesOnly) {
  struct Hint {
    std::vector<std::string> ids;
    std::string date;
    int64_t amount;
    std::string description;
  };
  struct Case {
    std::string name;
    std::vector<StatementResult> input;
    std::vector<Hint> hints;
  };
  // In the first case the ids are tx-0001 and tx-0003 because jan's second row, "a", takes
  // tx-0002. Case names give each rule; punctuation, case and non-ASCII bytes do not separate
  // rows.
  const Case cases[] = {
      {"same row in two files",
       {statement("jan.pdf", "2024-01-01", {row("2024-01-31", -1999, "Netflix.com #42"), row("2024-01-02", 5, "a")}),
        statement("feb.pdf", "2024-02-01", {row("2024-01-31", -1999, "NETFLIX COM 42")})},
       {{{"tx-0001", "tx-0003"}, "2024-01-31", -1999, "Netflix.com #42"}}},
      {"same row twice in one file",
       {statement("jan.pdf", "2024-01-01", {row("2024-01-31", -1999, "Netflix"), row("2024-01-31", -1999, "Netflix")})},
       {}},
      {"three files give one hint with three ids",
       {statement("a.pdf", "2024-01-01", {row("2024-01-31", 700, "Interest")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-31", 700, "interest")}),
        statement("c.pdf", "2024-03-01", {row("2024-01-31", 700, "INTEREST.")})},
       {{{"tx-0001", "tx-0002", "tx-0003"}, "2024-01-31", 700, "Interest"}}},
      {"a repeat inside one file joins a group that spans two",
       {statement("a.pdf", "2024-01-01", {row("2024-01-31", 700, "Interest"), row("2024-01-31", 700, "Interest")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-31", 700, "Interest")})},
       {{{"tx-0001", "tx-0002", "tx-0003"}, "2024-01-31", 700, "Interest"}}},
      {"different amount, sign or date is not a duplicate",
       {statement("a.pdf", "2024-01-01", {row("2024-01-31", 700, "Interest"), row("2024-01-30", -700, "Fee")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-31", -700, "Interest"), row("2024-01-29", -700, "Fee")})},
       {}},
      {"non-ASCII letters are dropped from the comparison",
       {statement("a.pdf", "2024-01-01", {row("2024-01-31", 700, "Caf\xC3\xA9 Nord")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-31", 700, "CAF NORD")})},
       {{{"tx-0001", "tx-0002"}, "2024-01-31", 700, "Caf\xC3\xA9 Nord"}}},
      {"two statements sharing one file name give none",
       {statement("same.pdf", "2024-01-01", {row("2024-01-31", 700, "Interest")}),
        statement("same.pdf", "2024-02-01", {row("2024-01-31", 700, "Interest")})},
       {}},
      {"rows keep a source file of their own",
       {statement("a.pdf", "2024-01-01", {row("2024-01-31", 700, "Interest", "x.pdf")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-31", 700, "Interest", "x.pdf")})},
       {}},
      {"hints listed by date, earlier first",
       {statement("a.pdf", "2024-01-01", {row("2024-01-20", 1, "Late"), row("2024-01-10", 2, "Early")}),
        statement("b.pdf", "2024-02-01", {row("2024-01-20", 1, "Late"), row("2024-01-10", 2, "Early")})},
       {{{"tx-0002", "tx-0004"}, "2024-01-10", 2, "Early"}, {{"tx-0001", "tx-0003"}, "2024-01-20", 1, "Late"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementMergeResult result = merge_statements(c.input);
    ASSERT_EQ(result.duplicate_hints.size(), c.hints.size());
    for (size_t i = 0; i < c.hints.size(); ++i) {
      const DuplicateHint& hint = result.duplicate_hints[i];
      EXPECT_EQ(hint.transaction_ids, c.hints[i].ids);
      EXPECT_EQ(hint.date, c.hints[i].date);
      EXPECT_EQ(hint.amount_cents, c.hints[i].amount);
      EXPECT_EQ(hint.description, c.hints[i].description);
    }
    // The duplicate warning states the number of hints and appears only when there is at least
    // one.
    std::vector<std::string> expected_warnings;
    if (!c.hints.empty()) {
      expected_warnings.push_back(std::to_string(c.hints.size()) +
                                  " potential overlapping duplicate transaction group(s) detected across files.");
    }
    // No balances anywhere: every hand-over is a gap, so that warning comes first when there is a pair.
    if (result.continuity_checks.size() > 0)
      expected_warnings.insert(expected_warnings.begin(), std::string(kContinuityGapWarning));
    // Equality also checks order. The gap warning appears once even when two hand-overs are
    // broken, as in the three-file case, and always comes before the duplicate warning.
    EXPECT_EQ(result.merged.warnings, expected_warnings);
  }
}

// The group name is the first 8 bytes, in lower-case hex, of SHA-256 over "date|amount|KEY". KEY
// keeps only ASCII letters and digits, upper-cased. Unlike the FITID text, spaces and tabs are
// dropped and no occurrence count is added, so "  --  " gives an empty KEY and an empty date
// leaves nothing before the first bar.
TEST(MergeTest, GroupNameIsTheDigestOfTheKeyText) {
  const struct {
    Transaction transaction;
    std::string key;
  } cases[] = {
      {row("2024-01-31", -1999, "Netflix.com #42"), "2024-01-31|-1999|NETFLIXCOM42"},
      {row("2024-01-31", 0, "  --  "), "2024-01-31|0|"},
      {row("", 5, "a b\tc"), "|5|ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string name = duplicate_group_name(c.transaction);
    EXPECT_EQ(name, openssl_sha256_hex(c.key, 8, false));
    EXPECT_EQ(name.size(), 16u);
  }
}

// Keys are camelCase and come in a fixed order, with the merged statement embedded exactly as
// statement_result_json writes it. The quote in the file name must be escaped as \", while
// non-ASCII UTF-8 bytes pass through unescaped.
TEST(MergeTest, JsonFormOfTheMergeResult) {
  StatementMergeResult result;
  result.merged = statement("m.pdf", std::nullopt);
  result.source_count = 2;
  // The fields are from, to, previous ending, next beginning, gap and continuous; the gap of 5 is
  // 0 − (−5).
  result.continuity_checks = {{"a\".pdf", "b.pdf", -5, 0, 5, false}};
  // The first field is the group name, which the JSON writes under the key "hash".
  result.duplicate_hints = {{"0123456789abcdef", {"tx-0001", "tx-0002"}, "2024-01-31", -1999, "Caf\xC3\xA9"}};
  result.all_continuous = false;
  const std::string expected =
      "{\"merged\":" + types_json::statement_result_json(result.merged) +
      ",\"sourceCount\":2,\"continuityChecks\":[{\"fromFile\":\"a\\\".pdf\",\"toFile\":\"b.pdf\",\"prevEndingCents\":"
      "-5,\"nextBeginningCents\":0,\"gapCents\":5,\"continuous\":false}],\"duplicateHints\":[{\"hash\":"
      "\"0123456789abcdef\",\"transactionIds\":[\"tx-0001\",\"tx-0002\"],\"date\":\"2024-01-31\",\"amountCents\":"
      "-1999,\"description\":\"Caf\xC3\xA9\"}],\"allContinuous\":false}";
  EXPECT_EQ(statement_merge_result_json(result), expected);

  // A default-constructed result serializes with all_continuous set to true and with empty arrays,
  // not missing ones.
  EXPECT_EQ(statement_merge_result_json(StatementMergeResult{}),
            "{\"merged\":" + types_json::statement_result_json(StatementResult{}) +
                ",\"sourceCount\":0,\"continuityChecks\":[],\"duplicateHints\":[],\"allContinuous\":true}");
}

}  // namespace
}  // namespace quorvel::merge
