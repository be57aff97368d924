// Statement check to the cent: totals against the printed ending, and a walk over the printed running balances.
#include "reconcile/reconcile.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "statement/amount.h"

namespace quorvel::reconcile {
namespace {

using amount::format_cents_usd;

// Builds a ReconciliationSummary for one statement. reconcile_transactions first totals credits
// and debits and compares the computed ending with the printed one. When any row prints a running
// balance, it then walks the rows with check_running_balances to list each mismatch. Both passes
// share one CheckedMath, so an overflow in either one blocks the reconciled verdict and selects
// the overflow message. A missing ending balance falls back to the computed ending, which makes
// the totals difference 0 by itself, so has_statement_balances is required separately.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sums that leave the 64-bit range clamp to its edge and set `overflow`; the verdict then refuses to reconcile.
struct CheckedMath {
  bool overflow = false;

  int64_t add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    overflow = true;
    // Adding can overflow only in b's direction: a positive b past the maximum, a negative b past
    // the minimum.
    return b > 0 ? kMax : kMin;
  }
  int64_t sub(int64_t a, int64_t b) {
    int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    overflow = true;
    // a - b overflows upward only when b is negative.
    return b < 0 ? kMax : kMin;
  }
  // Only kMin has no positive magnitude. sub(0, kMin) clamps it to kMax and flags overflow.
  int64_t magnitude(int64_t a) { return a < 0 ? sub(0, a) : a; }
};

std::string row_message(const types::Transaction& row, int64_t expected, int64_t actual,
                        std::optional<int64_t> delta) {
  std::string out = "Page " + std::to_string(row.page) + " line " + std::to_string(row.line_index) +
                    ": expected balance " + format_cents_usd(expected) + " but statement shows " +
                    format_cents_usd(actual);
  out += delta ? " (delta " + format_cents_usd(*delta) + ")." : " (delta too large to compute).";
  return out;
}

// Walks the rows in statement order; after a mismatch the printed figure becomes the new base, so one missing
// row is reported once and not on every later line.
std::vector<types::RowDiscrepancy> check_running_balances(int64_t beginning,
                                                          const std::vector<types::Transaction>& rows,
                                                          CheckedMath& math) {
  std::vector<types::RowDiscrepancy> found;
  // False while an overflowed sum is unknown; the next printed balance gives a known base again.
  bool running_known = true;
  int64_t running = beginning;
  for (size_t i = 0; i < rows.size(); ++i) {
    const types::Transaction& row = rows[i];
    // On overflow the builtin still stores the wrapped sum in running. running_known stays false
    // until a printed balance replaces it, so no row is compared against it.
    if (running_known && __builtin_add_overflow(running, row.amount_cents, &running)) {
      math.overflow = true;
      running_known = false;
    }
    if (!row.running_balance_cents) continue;
    const int64_t printed = *row.running_balance_cents;
    // Example: beginning 1000, a row of +500 printed as 1600 gives expected 1500 and delta 100.
    // The base becomes 1600, so a next row of +200 printed as 1800 matches.
    if (running_known && running != printed) {
      types::RowDiscrepancy d;
      d.transaction_id = row.id;
      d.row_index = i;
      d.page = row.page;
      d.line_index = row.line_index;
      d.expected_balance_cents = running;
      d.actual_balance_cents = printed;
      std::optional<int64_t> delta;
      int64_t exact_delta = 0;
      if (__builtin_sub_overflow(printed, running, &exact_delta)) {
        math.overflow = true;
        d.delta_cents = printed > running ? kMax : kMin;
      } else {
        d.delta_cents = exact_delta;
        delta = exact_delta;
      }
      d.message = row_message(row, running, printed, delta);
      found.push_back(std::move(d));
    }
    // Every printed balance becomes the new base, matched or not.
    running_known = true;
    running = printed;
  }
  return found;
}

std::string status_message(const types::ReconciliationSummary& s, bool overflow) {
  // Overflow is tested first, because the totals cannot be trusted when it happens.
  if (overflow) return "DISCREPANCY \xC2\xB7 Amounts too large to total to the cent; check the amounts.";
  if (!s.has_statement_balances) {
    return "Statement beginning or ending balance missing \xE2\x80\x94 enter header balances to verify "
           "reconciliation.";
  }
  // Reaching here means both header balances were present.
  if (s.discrepancy_cents == 0 && s.discrepancy_rows.empty()) {
    return "RECONCILED \xC2\xB7 " + format_cents_usd(s.beginning_balance_cents) + " + " +
           format_cents_usd(s.total_credits_cents) + " \xE2\x88\x92 " + format_cents_usd(s.total_debits_cents) +
           " = " + format_cents_usd(s.computed_ending_balance_cents) + " ($0.00 variance)";
  }
  if (!s.discrepancy_rows.empty()) {
    return "DISCREPANCY " + format_cents_usd(s.discrepancy_cents) + " \xC2\xB7 " +
           std::to_string(s.discrepancy_rows.size()) +
           " mismatched running-balance row(s) pinpointed for review.";
  }
  return "DISCREPANCY " + format_cents_usd(s.discrepancy_cents) + " \xC2\xB7 Computed ending " +
         format_cents_usd(s.computed_ending_balance_cents) + " differs from statement ending " +
         format_cents_usd(s.statement_ending_balance_cents) + ".";
}

}  // namespace

types::ReconciliationSummary reconcile_transactions(const types::StatementMetadata& metadata,
                                                    const std::vector<types::Transaction>& transactions) {
  CheckedMath math;
  types::ReconciliationSummary s;
  for (const types::Transaction& row : transactions) {
    if (row.amount_cents >= 0) {
      s.total_credits_cents = math.add(s.total_credits_cents, row.amount_cents);
    } else {
      // Debits are stored positive, so the net change is credits minus debits.
      s.total_debits_cents = math.add(s.total_debits_cents, math.magnitude(row.amount_cents));
    }
  }
  s.net_change_cents = math.sub(s.total_credits_cents, s.total_debits_cents);
  s.beginning_balance_cents = metadata.beginning_balance_cents.value_or(0);
  s.computed_ending_balance_cents = math.add(s.beginning_balance_cents, s.net_change_cents);
  // Without a printed ending, the computed ending stands in for it.
  s.statement_ending_balance_cents = metadata.ending_balance_cents.value_or(s.computed_ending_balance_cents);
  s.discrepancy_cents = math.sub(s.computed_ending_balance_cents, s.statement_ending_balance_cents);
  s.has_statement_balances =
      metadata.beginning_balance_cents.has_value() && metadata.ending_balance_cents.has_value();

  for (const types::Transaction& row : transactions) {
    if (row.running_balance_cents) {
      s.has_running_balance = true;
      break;
    }
  }
  if (s.has_running_balance) {
    s.discrepancy_rows = check_running_balances(s.beginning_balance_cents, transactions, math);
  }

  s.reconciled = !math.overflow && s.has_statement_balances && s.discrepancy_cents == 0 &&
                 s.discrepancy_rows.empty();
  s.status_message = status_message(s, math.overflow);
  return s;
}

}  // namespace quorvel::reconcile
