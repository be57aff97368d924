// A year of monthly statements (12 x 2,000 rows, every tenth row repeating one of the month before) merged through the
// page engine's JSON entry point: time per merge, rows and duplicate hints found.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "page/page_engine.h"
#include "reconcile/merge.h"
#include "statement/types_json.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::types::StatementResult;
using quorvel::types::Transaction;

// 12 months of 2,000 rows each make 24,000 transactions in the merged input.
constexpr int kMonths = 12;
constexpr int kRowsPerMonth = 2000;

// Pads below ten only: 7 becomes "07", 12 stays "12".
std::string two_digits(int value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

StatementResult month(int index) {
  StatementResult statement;
  statement.metadata.file_name = "month-" + two_digits(index) + ".pdf";
  statement.metadata.period_start = "2024-" + two_digits(index) + "-01";
  // The balances chain from month to month: month 3 begins at 300000 cents and ends at 400000,
  // which is where month 4 begins.
  statement.metadata.beginning_balance_cents = 100000 * index;
  statement.metadata.ending_balance_cents = 100000 * (index + 1);
  for (int row = 0; row < kRowsPerMonth; ++row) {
    // Every tenth row repeats a row that the previous month's statement printed five rows further down.
    const bool repeat = row % 10 == 0 && index > 1;
    // Month 1 has no repeats. For month 3, row 20, source_row is 25 and booked_month is 2, so the
    // row's date, description and amount equal those of month 2's row 25, which is not itself a
    // repeat.
    const int source_row = repeat ? row + 5 : row;
    const int booked_month = repeat ? index - 1 : index;
    Transaction t;
    t.id = "tx-" + std::to_string(row + 1);
    // Days stay between 1 and 28, so every date is valid in every month.
    t.date = "2024-" + two_digits(booked_month) + "-" + two_digits(1 + source_row % 28);
    t.raw_date = t.date.view().substr(5);
    t.description = "CARD PURCHASE VENDOR #" + std::to_string((source_row * 37) % 211);
    t.payee = t.description.view().substr(0, 20);
    t.section = "Transactions";
    // The amount depends only on source_row and booked_month, which is what makes a repeated row
    // identical to its source. Every fifth source row is a credit, and the magnitudes run from 100
    // to 50099 cents.
    t.amount_cents = (source_row % 5 == 0 ? 1 : -1) * (100 + (source_row * 7919 + booked_month * 13) % 50000);
    statement.transactions.push_back(std::move(t));
  }
  return statement;
}

}  // namespace

int main() {
  // The JSON array is built once, before timing, so only the merge itself is measured.
  std::string json = "[";
  for (int index = 1; index <= kMonths; ++index) {
    if (index > 1) json += ',';
    json += quorvel::types_json::statement_result_json(month(index));
  }
  json += ']';
  constexpr int kRuns = 5;
  double best_ms = 0;
  size_t answer_bytes = 0;
  size_t hints = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    const quorvel::Result<std::string> answer = quorvel::page_engine::merge_statements_json(json);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // A merge error stops the bench at once rather than timing a failure.
    if (!answer) {
      std::fprintf(stderr, "%s\n", answer.error().c_str());
      return 1;
    }
    answer_bytes = answer->size();
    hints = 0;
    // Each occurrence of the quoted key hash in the answer counts as one duplicate hint. The next
    // search starts one byte past the last match.
    for (size_t at = answer->find("\"hash\""); at != std::string::npos; at = answer->find("\"hash\"", at + 1)) ++hints;
    // The first run seeds best_ms; later runs only replace it when faster.
    if (run == 0 || ms < best_ms) best_ms = ms;
  }
  std::printf("input %zu bytes, answer %zu bytes, %zu duplicate hints\n", json.size(), answer_bytes, hints);
  std::printf("merge_statements_json (%d x %d rows): best of %d runs %.1f ms\n", kMonths, kRowsPerMonth, kRuns,
              best_ms);
  return 0;
}
