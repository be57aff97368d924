// Statement check: totals, verdict sentences, running-balance pinpointing and amounts at the 64-bit edge.
#include "reconcile/reconcile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::reconcile {
namespace {

using types::ReconciliationSummary;
using types::RowDiscrepancy;
using types::StatementMetadata;
using types::Transaction;

// Largest and smallest 64-bit cent values; kMin has no positive counterpart, so negating it or
// taking its magnitude overflows.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// Expected status whenever either header balance is absent; it replaces the sum sentence even when
// a discrepancy is computed.
const std::string kMissing =
    "Statement beginning or ending balance missing \xE2\x80\x94 enter header balances to verify reconciliation.";
// Expected status whenever a total, the running walk or a row delta leaves the 64-bit range; it
// takes precedence over kMissing.
const std::string kTooLarge = "DISCREPANCY \xC2\xB7 Amounts too large to total to the cent; check the amounts.";

// Either optional left empty models a statement header that lacks that balance.
StatementMetadata balances(std::optional<int64_t> beginning, std::optional<int64_t> ending) {
  StatementMetadata m;
  m.beginning_balance_cents = beginning;
  m.ending_balance_cents = ending;
  return m;
}

// Rows on page 1 from line 7 downwards, ids tx-0001...
std::vector<Transaction> rows(const std::vector<std::pair<int64_t, std::optional<int64_t>>>& amounts) {
  std::vector<Transaction> out;
  for (size_t i = 0; i < amounts.size(); ++i) {
    Transaction t;
    // The id is "tx-000" followed by the 1-based position, so the first row is tx-0001; the walk
    // test finds a row again by its index.
    t.id = "tx-000" + std::to_string(i + 1);
    t.page = 1;
    t.line_index = static_cast<uint32_t>(7 + i);
    t.amount_cents = amounts[i].first;
    // An empty optional is a row with no printed balance: it changes the sums but gives the walk
    // nothing to compare.
    t.running_balance_cents = amounts[i].second;
    out.push_back(t);
  }
  return out;
}

// Debits are reported as positive magnitudes, and the discrepancy is computed minus printed
// ending; e.g. 100000 + 50000 − 25000 = 125000, and 125000 − 120750 = 4250.
TEST(ReconcileTest, TotalsAndVerdicts) {
  struct Case {
    std::string name;
    StatementMetadata metadata;
    std::vector<Transaction> transactions;
    // A missing beginning counts as 0, and a missing ending takes the computed value, as the
    // "ending missing" and "both missing" rows show.
    int64_t credits, debits, net, beginning, computed, statement_ending, discrepancy;
    bool has_balances, reconciled;
    std::string status;
  };
  // A zero amount adds nothing to either total, and a negative beginning balance is printed with
  // its sign before the currency symbol.
  const Case cases[] = {
      {"ties out", balances(100000, 125000), rows({{50000, {}}, {-25000, {}}}), 50000, 25000, 25000, 100000,
       125000, 125000, 0, true, true,
       "RECONCILED \xC2\xB7 $1,000.00 + $500.00 \xE2\x88\x92 $250.00 = $1,250.00 ($0.00 variance)"},
      {"printed ending differs", balances(100000, 120750), rows({{50000, {}}, {-25000, {}}}), 50000, 25000,
       25000, 100000, 125000, 120750, 4250, true, false,
       "DISCREPANCY $42.50 \xC2\xB7 Computed ending $1,250.00 differs from statement ending $1,207.50."},
      {"computed below printed", balances(100000, 130000), rows({{50000, {}}, {-25000, {}}}), 50000, 25000,
       25000, 100000, 125000, 130000, -5000, true, false,
       "DISCREPANCY -$50.00 \xC2\xB7 Computed ending $1,250.00 differs from statement ending $1,300.00."},
      {"ending missing", balances(100000, {}), rows({{50000, {}}, {-25000, {}}}), 50000, 25000, 25000, 100000,
       125000, 125000, 0, false, false, kMissing},
      {"beginning missing", balances({}, 30000), rows({{50000, {}}, {-25000, {}}}), 50000, 25000, 25000, 0,
       25000, 30000, -5000, false, false, kMissing},
      {"both missing", balances({}, {}), rows({{50000, {}}}), 50000, 0, 50000, 0, 50000, 50000, 0, false, false,
       kMissing},
      {"zero amount is a credit of zero", balances(100, 100), rows({{0, {}}}), 0, 0, 0, 100, 100, 100, 0, true,
       true, "RECONCILED \xC2\xB7 $1.00 + $0.00 \xE2\x88\x92 $0.00 = $1.00 ($0.00 variance)"},
      {"no rows, equal balances", balances(5000, 5000), {}, 0, 0, 0, 5000, 5000, 5000, 0, true, true,
       "RECONCILED \xC2\xB7 $50.00 + $0.00 \xE2\x88\x92 $0.00 = $50.00 ($0.00 variance)"},
      {"no rows, different balances", balances(5000, 6000), {}, 0, 0, 0, 5000, 5000, 6000, -1000, true, false,
       "DISCREPANCY -$10.00 \xC2\xB7 Computed ending $50.00 differs from statement ending $60.00."},
      {"negative balances", balances(-10000, -12000), rows({{-2000, {}}}), 0, 2000, -2000, -10000, -12000,
       -12000, 0, true, true,
       "RECONCILED \xC2\xB7 -$100.00 + $0.00 \xE2\x88\x92 $20.00 = -$120.00 ($0.00 variance)"},
  };
  for (const Case& c : cases) {
    // Labels any failure inside the loop with the case name, since all cases share one test.
    SCOPED_TRACE(c.name);
    const ReconciliationSummary s = reconcile_transactions(c.metadata, c.transactions);
    EXPECT_EQ(s.total_credits_cents, c.credits);
    EXPECT_EQ(s.total_debits_cents, c.debits);
    EXPECT_EQ(s.net_change_cents, c.net);
    EXPECT_EQ(s.beginning_balance_cents, c.beginning);
    EXPECT_EQ(s.computed_ending_balance_cents, c.computed);
    EXPECT_EQ(s.statement_ending_balance_cents, c.statement_ending);
    EXPECT_EQ(s.discrepancy_cents, c.discrepancy);
    EXPECT_EQ(s.has_statement_balances, c.has_balances);
    // No case prints a running balance, so the walk never starts and no row can be pinpointed.
    EXPECT_FALSE(s.has_running_balance);
    EXPECT_TRUE(s.discrepancy_rows.empty());
    EXPECT_EQ(s.reconciled, c.reconciled);
    EXPECT_EQ(s.status_message, c.status);
  }
}

// Beginning 100000 plus 10000 expects 110000 but 111000 is printed (delta +1000); the walk then
// continues from 111000, so −5000 expects 106000 against 105000 (delta −1000).
TEST(ReconcileTest, PinpointsMismatchedRunningBalancesAndResynchronises) {
  const std::vector<Transaction> txs = rows({{10000, 111000}, {-5000, 105000}});
  const ReconciliationSummary s = reconcile_transactions(balances(100000, 105000), txs);
  EXPECT_TRUE(s.has_running_balance);
  // The totals still tie: 100000 + 10000 − 5000 = 105000 equals the ending, yet the row mismatches
  // alone keep the statement unreconciled.
  EXPECT_EQ(s.discrepancy_cents, 0);
  // Fields in order: id, row index, page, line, expected, printed, delta (printed minus expected),
  // message.
  const std::vector<RowDiscrepancy> expected = {
      {"tx-0001", 0, 1, 7, 110000, 111000, 1000,
       "Page 1 line 7: expected balance $1,100.00 but statement shows $1,110.00 (delta $10.00)."},
      {"tx-0002", 1, 1, 8, 106000, 105000, -1000,
       "Page 1 line 8: expected balance $1,060.00 but statement shows $1,050.00 (delta -$10.00)."},
  };
  EXPECT_EQ(s.discrepancy_rows, expected);
  EXPECT_FALSE(s.reconciled);
  EXPECT_EQ(s.status_message,
            "DISCREPANCY $0.00 \xC2\xB7 2 mismatched running-balance row(s) pinpointed for review.");
}

// In the missing-row case: 110000 agrees, then 105000 is expected against 103000 printed (delta
// −2000); from 103000 the next rows give 105000 and 103000, which agree, so only row 1 is
// reported.
TEST(ReconcileTest, RunningBalanceWalks) {
  struct Case {
    std::string name;
    StatementMetadata metadata;
    std::vector<Transaction> transactions;
    std::vector<uint64_t> reported_rows;
    std::vector<int64_t> deltas;
    bool reconciled;
    std::string status;
  };
  // Without a beginning, the walk starts at 0, so row 0 expects 10000 against 110000 (delta
  // 100000), then resumes from 110000; kMissing still wins over the row count sentence.
  const Case cases[] = {
      {"all agree", balances(100000, 105000), rows({{10000, 110000}, {-5000, 105000}}), {}, {}, true,
       "RECONCILED \xC2\xB7 $1,000.00 + $100.00 \xE2\x88\x92 $50.00 = $1,050.00 ($0.00 variance)"},
      {"rows without a printed balance only add", balances(100000, 104000),
       rows({{10000, {}}, {-5000, {}}, {-1000, 104000}}), {}, {}, true,
       "RECONCILED \xC2\xB7 $1,000.00 + $100.00 \xE2\x88\x92 $60.00 = $1,040.00 ($0.00 variance)"},
      // A row lost by the extraction: the first printed balance after the gap is off, later ones agree again.
      {"one missing row is reported once", balances(100000, 103000),
       rows({{10000, 110000}, {-5000, 103000}, {2000, 105000}, {-2000, 103000}}), {1}, {-2000}, false,
       "DISCREPANCY $20.00 \xC2\xB7 1 mismatched running-balance row(s) pinpointed for review."},
      {"totals tie out with one row off", balances(100000, 105000), rows({{10000, 110001}, {-5000, {}}}), {0},
       {1}, false, "DISCREPANCY $0.00 \xC2\xB7 1 mismatched running-balance row(s) pinpointed for review."},
      {"no beginning: the walk starts at zero", balances({}, 105000), rows({{10000, 110000}, {-5000, 105000}}),
       {0}, {100000}, false, kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReconciliationSummary s = reconcile_transactions(c.metadata, c.transactions);
    EXPECT_TRUE(s.has_running_balance);
    std::vector<uint64_t> reported;
    std::vector<int64_t> deltas;
    for (const RowDiscrepancy& d : s.discrepancy_rows) {
      reported.push_back(d.row_index);
      deltas.push_back(d.delta_cents);
      // Ties each pinpointed row back to the input row it claims to describe.
      EXPECT_EQ(d.transaction_id, c.transactions[d.row_index].id);
      // The delta sign convention: positive when the statement shows more than the walk expected.
      EXPECT_EQ(d.delta_cents, d.actual_balance_cents - d.expected_balance_cents);
    }
    EXPECT_EQ(reported, c.reported_rows);
    EXPECT_EQ(deltas, c.deltas);
    EXPECT_EQ(s.reconciled, c.reconciled);
    EXPECT_EQ(s.status_message, c.status);
  }
}

// Each case overflows at a different step: credits, debits, the magnitude of kMin, the net change,
// beginning plus net, computed minus ending, the running walk, or a row delta.
TEST(ReconcileTest, AmountsBeyondSixtyFourBitsNeverReconcile) {
  struct Case {
    std::string name;
    StatementMetadata metadata;
    std::vector<Transaction> transactions;
  };
  const Case cases[] = {
      {"credits overflow", balances(0, 0), rows({{kMax, {}}, {1, {}}})},
      {"debits overflow", balances(0, 0), rows({{kMin + 1, {}}, {-2, {}}})},
      {"most negative amount", balances(0, 0), rows({{kMin, {}}})},
      {"net change overflows", balances(0, 0), rows({{kMax, {}}, {kMin + 1, {}}, {kMin + 1, {}}})},
      {"beginning plus net overflows", balances(kMax, kMax), rows({{1, {}}})},
      {"discrepancy overflows", balances(kMin + 1, kMax), {}},
      {"ending missing but totals overflow", balances(100, {}), rows({{kMax, {}}})},
      {"running sum overflows", balances(kMax - 10, kMax - 10), rows({{20, {}}, {-20, kMax - 10}})},
      {"delta overflows", balances(kMax - 10, kMax - 10), rows({{0, kMin + 5}, {0, kMax - 10}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReconciliationSummary s = reconcile_transactions(c.metadata, c.transactions);
    EXPECT_FALSE(s.reconciled);
    EXPECT_EQ(s.status_message, kTooLarge);
  }
}

// Totals that overflow stop at kMax: kMax + 5 credits gives kMax, and the debit magnitude of kMin
// gives kMax, so net is kMax − kMax = 0.
TEST(ReconcileTest, OverflowedTotalsAreSaturated) {
  const ReconciliationSummary s = reconcile_transactions(balances(0, 0), rows({{kMax, {}}, {5, {}}, {kMin, {}}}));
  EXPECT_EQ(s.total_credits_cents, kMax);
  EXPECT_EQ(s.total_debits_cents, kMax);
  EXPECT_EQ(s.net_change_cents, 0);
}

// First part: kMax − 10 + 20 overflows, so row 0 is skipped and the walk restarts from its printed
// kMax − 10; −5 then expects kMax − 15 against kMax − 14, giving delta 1 on row 1.
TEST(ReconcileTest, RowMessagesWhenTheRunningSumLeavesTheRange) {
  // The unknown sum is not compared; the printed balance becomes the base again and later rows are checked.
  const ReconciliationSummary unknown =
      reconcile_transactions(balances(kMax - 10, 0), rows({{20, kMax - 10}, {-5, kMax - 14}}));
  // ASSERT rather than EXPECT stops the test before indexing an empty vector.
  ASSERT_EQ(unknown.discrepancy_rows.size(), 1u);
  EXPECT_EQ(unknown.discrepancy_rows[0].row_index, 1u);
  EXPECT_EQ(unknown.discrepancy_rows[0].delta_cents, 1);

  // Expected and printed balances are exact; only the delta cannot be written.
  const ReconciliationSummary wide = reconcile_transactions(balances(kMax - 10, 0), rows({{0, kMin + 5}}));
  ASSERT_EQ(wide.discrepancy_rows.size(), 1u);
  const RowDiscrepancy& d = wide.discrepancy_rows[0];
  EXPECT_EQ(d.expected_balance_cents, kMax - 10);
  EXPECT_EQ(d.actual_balance_cents, kMin + 5);
  // kMin + 5 − (kMax − 10) does not fit in 64 bits, and the summary reports kMin in its place,
  // while the message says the delta cannot be computed.
  EXPECT_EQ(d.delta_cents, kMin);
  EXPECT_EQ(d.message,
            "Page 1 line 7: expected balance $92,233,720,368,547,757.97 but statement shows "
            "-$92,233,720,368,547,758.03 (delta too large to compute).");
}

}  // namespace
}  // namespace quorvel::reconcile
