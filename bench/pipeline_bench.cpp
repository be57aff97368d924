// The statement pipeline on a 5,000-row, 112-page statement built as spans: time per parse and rows found.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "statement/amount.h"
#include "pipeline/engine.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::types::PageSpan;

// With 45 rows per page, 5,000 rows need 112 pages: 111 full pages and 5 rows on the last.
constexpr int kRowsPerPage = 45;

void add(std::vector<PageSpan>& spans, uint32_t page, double x, double y, std::string text) {
  // Width is estimated at 5 units per byte of text, and every span is 10 high.
  const double width = 5.0 * static_cast<double>(text.size());
  spans.push_back(PageSpan{page, x, y, width, 10, std::move(text)});
}

std::string two_digits(int value) {
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

std::vector<PageSpan> statement_spans(int rows) {
  std::vector<PageSpan> spans;
  // Ceiling division, so a partial last page still gets its header and footer.
  const int pages = (rows + kRowsPerPage - 1) / kRowsPerPage;
  // The balance is in cents, and 1000000 matches the "$10,000.00" Beginning Balance printed on
  // page 1.
  int64_t balance = 1000000;
  int row = 0;
  for (int page = 1; page <= pages; ++page) {
    const auto p = static_cast<uint32_t>(page);
    add(spans, p, 50, 30, "JPMorgan Chase Bank, N.A.  Account Number: 000123456789");
    if (page == 1) {
      add(spans, p, 50, 50, "Statement Period: 01/01/2024 through 12/31/2024");
      add(spans, p, 50, 70, "Beginning Balance");
      add(spans, p, 440, 70, "$10,000.00");
    }
    add(spans, p, 50, 95, "DATE");
    add(spans, p, 100, 95, "DESCRIPTION");
    add(spans, p, 440, 95, "AMOUNT");
    add(spans, p, 520, 95, "BALANCE");
    // row carries across pages, so the loop stops mid-page once all rows are placed.
    for (int line = 0; line < kRowsPerPage && row < rows; ++line, ++row) {
      // Rows stay out of the top and bottom bands, where lines repeated on every page count as page furniture.
      const double y = 130 + 12.0 * line;
      // The balance is updated before formatting, so the BALANCE column shows the balance after
      // the row. Every fifth row is a credit, with magnitudes from 100 to 500099 cents.
      const int64_t amount = (row % 5 == 0 ? 1 : -1) * (100 + (row * 7919) % 500000);
      balance += amount;
      // Month and day cycle independently: row 13 gives "02/14".
      add(spans, p, 50, y, two_digits(1 + row % 12) + "/" + two_digits(1 + row % 28));
      add(spans, p, 100, y, "CARD PURCHASE VENDOR " + std::to_string((row * 37) % 211));
      add(spans, p, 440, y, quorvel::amount::format_cents_decimal(amount));
      add(spans, p, 520, y, quorvel::amount::format_cents_decimal(balance));
    }
    add(spans, p, 280, 760, "Page " + std::to_string(page) + " of " + std::to_string(pages));
  }
  // The Ending Balance line holds the final running balance, so the statement can reconcile
  // against the rows.
  add(spans, static_cast<uint32_t>(pages), 50, 745, "Ending Balance");
  add(spans, static_cast<uint32_t>(pages), 440, 745, quorvel::amount::format_cents_decimal(balance));
  return spans;
}

}  // namespace

int main() {
  const std::vector<PageSpan> spans = statement_spans(5000);
  constexpr int kRuns = 5;
  double best_ms = 0;
  quorvel::types::StatementResult result;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    // result is overwritten on each run, and the last run's result is the one reported.
    result = quorvel::engine::parse_statement_native(spans, "bench.pdf");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (run == 0 || ms < best_ms) best_ms = ms;
  }
  std::printf("spans %zu, pages %u, rows %zu, reconciled %s\n", spans.size(), result.metadata.page_count,
              result.transactions.size(), result.reconciliation.reconciled ? "yes" : "no");
  std::printf("parse_statement_native: best of %d runs %.1f ms\n", kRuns, best_ms);
  // The exit status depends only on finding exactly 5,000 rows; reconciliation is printed but not
  // checked.
  return result.transactions.size() == 5000 ? 0 : 1;
}
