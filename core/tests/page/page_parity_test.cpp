// Writes statements, span lists and their native results for the in-page engine's parity check (wasm.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "page/page_engine.h"
#include "reconcile/reconcile.h"
#include "pipeline/engine.h"
#include "statement/types.h"
#include "statement/types_json.h"
#include "transaction_fixture.h"

namespace quorvel {
namespace {

using types::PageSpan;
using types::StatementResult;
using types::Transaction;

// The stream is opened in binary mode, so the bytes land unchanged and no line endings are
// translated. If the stream is bad after the write, the assertion fails with the path, but it
// returns only from this helper and the calling test keeps running.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Every row gets the same section and fitid, so writers that print those fields always find them
// filled, whatever the fixture leaves empty.
Transaction row(std::string id, std::string date, int64_t amount_cents, std::string description) {
  Transaction t = fixture::transaction(std::move(id), std::move(date), amount_cents, std::move(description));
  t.section = "Deposits and Additions";
  t.fitid = "QV00112233445566778899";
  return t;
}

// Statements that reach every writer's special cases: markup and CSV characters, non-ASCII text, control
// characters, optional fields both present and absent, unreadable dates, the 64-bit edges, no rows at all.
std::vector<std::pair<std::string, StatementResult>> statements() {
  // Each optional metadata field is set here, so this statement covers the branches where a field
  // is present; the empty statement below covers the branches where it is absent.
  StatementResult rich;
  // The file name carries multibyte UTF-8, which reaches any writer that escapes or embeds the
  // source name.
  rich.metadata.file_name = "Chase Business M\xC3\xA4rz.pdf";
  rich.metadata.bank_profile = types::BankProfile::chase;
  rich.metadata.bank_name = "Chase Business / Banking";
  rich.metadata.account_label = "Business Checking";
  rich.metadata.account_last4 = "4821";
  rich.metadata.period_start = "2024-01-01";
  rich.metadata.period_end = "2024-01-31";
  rich.metadata.beginning_balance_cents = 100000;
  rich.metadata.ending_balance_cents = 120750;
  rich.metadata.page_count = 3;
  rich.metadata.filtered_noise_lines = 4;
  // The quote, comma, angle brackets and ampersand all need CSV quoting or markup escaping.
  Transaction deposit = row("tx-0001", "2024-01-05", 50000, "ACH DEPOSIT \"ACME\", INC <payroll> & co");
  // The tab inside the reference is a control character in a field other than the description.
  deposit.reference = "PPD\t998877";
  deposit.running_balance_cents = 150000;
  deposit.source_file = rich.metadata.file_name;
  // The description mixes multibyte UTF-8 with a trailing 0x01 control byte, and this is the only
  // row marked as edited.
  Transaction check = row("tx-0002", "2024-01-09", -25000, "CHECK 1043 caf\xC3\xA9 \xF0\x9F\x98\x80\x01");
  check.check_number = "1043";
  check.running_balance_cents = 125000;
  check.edited = true;
  // Month 13 and day 45 make a date no calendar has. The zero amount and the CR LF inside the
  // description reach their own cases.
  Transaction odd_date = row("tx-0003", "2024-13-45", 0, "Zero, odd date\r\nsecond line");
  // The most negative int64 has no positive counterpart, so any writer that negates or takes an
  // absolute value meets its edge here.
  Transaction extreme = row("tx-0004", "2024-01-31", std::numeric_limits<int64_t>::min(), "Most negative");
  rich.transactions = {deposit, check, odd_date, extreme};
  // The summary is computed by the native reconciler from these same rows, so the written
  // statement carries the native result.
  rich.reconciliation = reconcile::reconcile_transactions(rich.metadata, rich.transactions);
  rich.warnings = {"a warning"};

  // No rows, an empty file name and default balances give the writers their empty-input path.
  StatementResult empty;
  empty.metadata.file_name = "";
  empty.reconciliation = reconcile::reconcile_transactions(empty.metadata, empty.transactions);

  StatementResult many;
  many.metadata.file_name = "report.PDF";
  many.metadata.beginning_balance_cents = 0;
  many.metadata.ending_balance_cents = 0;
  // This builds 300 rows with dates from day 10 to 27, because i % 18 runs from 0 to 17. Even rows
  // are credits of 1234 * i and odd rows debits of 1234 * (i - 1). For example, i = 2 gives 2468,
  // i = 3 gives -2468, and i = 1 gives 0.
  for (int i = 1; i <= 300; ++i) {
    many.transactions.push_back(row("tx-" + std::to_string(1000 + i), "2024-02-" + std::to_string(10 + i % 18),
                                    i % 2 == 0 ? 1234 * i : -1234 * (i - 1), "Row " + std::to_string(i)));
  }
  many.reconciliation = reconcile::reconcile_transactions(many.metadata, many.transactions);
  return {{"rich", rich}, {"empty", empty}, {"many", many}};
}

// Span lists for the parse entry point: none, only blanks, and a small statement with odd coordinates.
std::vector<std::pair<std::string, std::vector<PageSpan>>> span_lists() {
  // The positions include fractional ones such as 400.125 and 160.33. The first row on page 2 sits
  // at 30.0000001 against 30 for its neighbours, and the last span has a near-zero position with
  // zero and negative sizes.
  std::vector<PageSpan> statement = {
      {1, 40, 40, 200, 12, "Mercury Checking \xE2\x80\xA2\xE2\x80\xA2 4821"},
      {1, 40, 60, 300, 10, "January 1, 2024 - January 31, 2024"},
      {1, 40, 80, 120, 10, "Beginning Balance"},
      {1, 400.125, 80, 60, 10, "$1,000.00"},
      {1, 40, 100, 120, 10, "Ending Balance"},
      {1, 400.125, 100, 60, 10, "$1,250.00"},
      {1, 40, 140, 40, 10, "Date"},
      {1, 110, 140, 80, 10, "Description"},
      {1, 400, 140, 50, 10, "Amount"},
      {1, 40, 160.33, 40, 10, "01/05"},
      {1, 110, 160.33, 120, 10, "Caf\xC3\xA9 payroll deposit"},
      {1, 400, 160.33, 50, 10, "500.00"},
      {2, 40.5, 30.0000001, 40, 10, "01/09"},
      {2, 110, 30, 80, 10, "Rent"},
      {2, 400, 30, 50, 10, "-250.00"},
      {2, 1e-7, 700, 0, -3, "Page 2 of 2"},
  };
  // The blank list holds one span of only a space and a tab, placed on page 3 with no pages before
  // it.
  return {{"no-spans", {}}, {"blank-spans", {{3, 10, 10, 5, 5, " \t"}}}, {"small-statement", statement}};
}

// A correction the page could send for the statement: a new ending balance, and the first row with its amount
// negated and a new description.
std::string correction_json(const StatementResult& statement) {
  // The metadata is a copy, so the statement handed in is left as it was.
  types::StatementMetadata metadata = statement.metadata;
  metadata.ending_balance_cents = 4242;
  std::string changes = "{\"metadata\":" + types_json::statement_metadata_json(metadata) + ",\"rows\":[";
  if (!statement.transactions.empty()) {
    Transaction first = statement.transactions.front();
    // Negating the int64 minimum would overflow, so that value maps to 0. The rich statement's
    // first row turns 50000 into -50000, while the many statement's first row stays 0.
    first.amount_cents = first.amount_cents == std::numeric_limits<int64_t>::min() ? 0 : -first.amount_cents;
    first.description = "Corrected \xE2\x82\xAC row";
    // Only index 0 changes. A statement without rows sends an empty rows array next to the new
    // metadata.
    changes += "{\"index\":0,\"transaction\":" + types_json::transaction_json(first) + "}";
  }
  return changes + "]}";
}

// For every statement: its JSON, the five native files and its re-checks; for every span list: its JSON and the
// native parse.
TEST(PageParity, WritesNativeOutputs) {
  // Without the directory variable the test skips, so ordinary test runs write nothing.
  const char* directory = std::getenv("QUORVEL_PARITY_DIR");
  if (directory == nullptr) GTEST_SKIP() << "QUORVEL_PARITY_DIR is not set";
  // Every output is named as the case name, then a kind suffix, inside this directory.
  const std::string base = std::string(directory) + "/";
  for (const auto& [name, statement] : statements()) {
    write_file(base + name + ".statement.json", types_json::statement_result_json(statement));
    write_file(base + name + ".qbo", exporter::export_qbo(statement).content);
    write_file(base + name + ".iif", exporter::export_iif(statement).content);
    write_file(base + name + ".csv", exporter::export_standard_csv(statement).content);
    write_file(base + name + ".xero", exporter::export_xero_csv(statement).content);
    // The workbook writer returns a Result. A failure stops the test before anything is written
    // for this statement.
    const Result<exporter::ExportBinaryResult> workbook = exporter::export_xlsx(statement);
    ASSERT_TRUE(workbook) << workbook.error();
    // The bytes are copied into a string so the same binary writer serves the workbook.
    write_file(base + name + ".xlsx", std::string(workbook->bytes.begin(), workbook->bytes.end()));
    // The re-check after a correction, whole and as the changed rows only.
    const Result<std::string> rechecked = page_engine::reconcile_statement_json(types_json::statement_result_json(statement));
    // The whole-statement re-check takes the statement's own JSON and returns JSON, so nothing is
    // corrected here.
    ASSERT_TRUE(rechecked) << rechecked.error();
    write_file(base + name + ".rechecked.json", *rechecked);
    const std::string changes = correction_json(statement);
    page_engine::RecheckSession session;
    // The session must be opened from the statement before an update can apply the changes to it.
    // A failed open stops the test.
    ASSERT_TRUE(page_engine::open_recheck_session(session, types_json::statement_result_json(statement)));
    const Result<std::string> corrected = page_engine::update_recheck_session(session, changes);
    ASSERT_TRUE(corrected) << corrected.error();
    // The changes are written next to their result so the page side can apply exactly the same
    // correction.
    write_file(base + name + ".changes.json", changes);
    write_file(base + name + ".corrected.json", *corrected);
  }
  for (const auto& [name, spans] : span_lists()) {
    write_file(base + name + ".spans.json", types_json::page_span_list_json(spans));
    // Each span list is parsed under its case name plus ".pdf", which becomes the statement's file
    // name.
    write_file(base + name + ".parsed.json",
               types_json::statement_result_json(engine::parse_statement_native(spans, name + ".pdf")));
  }
}

}  // namespace
}  // namespace quorvel
