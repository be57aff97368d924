// The in-page engine's entry points over JSON texts: results equal to the native modules', and their error texts.
#include "page/page_engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "reconcile/merge.h"
#include "reconcile/reconcile.h"
#include "pipeline/engine.h"
#include "statement/fitids.h"
#include "statement/types_json.h"
#include "support/json.h"
#include "transaction_fixture.h"

namespace quorvel::page_engine {
namespace {

using types::StatementResult;
using types::Transaction;

// A short name for fixture::transaction, which fills the fields not given here.
Transaction row(std::string id, std::string date, int64_t amount_cents, std::string description) {
  return fixture::transaction(std::move(id), std::move(date), amount_cents, std::move(description));
}

// The two rows carry quotes, a UTF-8 letter and markup characters so that every JSON round trip
// must escape them. Beginning 100000 + 50000 - 25000 = 125000 equals the ending balance, and the
// reconciliation comes from the native module. The single warning "kept" lets tests check that
// warnings pass through unchanged.
StatementResult sample_statement() {
  StatementResult s;
  s.metadata.file_name = "Jan Statement.pdf";
  s.metadata.bank_profile = types::BankProfile::mercury;
  s.metadata.bank_name = "Mercury";
  s.metadata.period_start = "2024-01-01";
  s.metadata.period_end = "2024-01-31";
  s.metadata.beginning_balance_cents = 100000;
  s.metadata.ending_balance_cents = 125000;
  s.transactions = {row("tx-0001", "2024-01-05", 50000, "Deposit \"A\", caf\xC3\xA9"),
                    row("tx-0002", "2024-01-09", -25000, "Rent <Jan> & more")};
  s.reconciliation = reconcile::reconcile_transactions(s.metadata, s.transactions);
  s.warnings = {"kept"};
  return s;
}

TEST(PageEngineTest, ParseSpansEqualsTheNativePipeline) {
  const std::vector<types::PageSpan> spans = {
      {1, 40, 60, 120, 10, "Statement Period January 1, 2024 through January 31, 2024"},
      {1, 40, 90, 60, 10, "01/05"},
      {1, 110, 90, 120, 10, "Coffee"},
      {1, 400, 90, 50, 10, "-4.50"},
  };
  // The page entry takes spans as JSON text and must return exactly the text of the native
  // pipeline's result after serialization, so any difference in parsing or serializing fails here.
  const Result<std::string> json = parse_statement_spans(types_json::page_span_list_json(spans), "a b.pdf");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(*json, types_json::statement_result_json(engine::parse_statement_native(spans, "a b.pdf")));
  // An empty span list with an empty file name must still succeed and match the native result.
  const Result<std::string> empty = parse_statement_spans("[]", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, types_json::statement_result_json(engine::parse_statement_native({}, "")));
}

TEST(PageEngineTest, RecheckFollowsSignsAndRecomputesFitidsAndReconciliation) {
  StatementResult edited = sample_statement();
  edited.transactions[1].amount_cents = 25000;  // made positive, still says debit
  edited.transactions[1].edited = true;
  edited.transactions[1].id = "tx-0042";  // ids are the page's; a recheck keeps them
  edited.transactions[1].source_file = "other.pdf";
  edited.transactions[0].amount_cents = -1;  // made negative, still says credit

  // Both directions are stale on purpose. The recheck must set them from the signs: -1 becomes a
  // debit and 25000 becomes a credit.
  const Result<std::string> json = reconcile_statement_json(types_json::statement_result_json(edited));
  ASSERT_TRUE(json) << json.error();
  const Result<StatementResult> result = types_json::parse_statement_result(*json);
  ASSERT_TRUE(result);

  StatementResult expected = edited;
  expected.transactions[0].direction = types::TransactionDirection::debit;
  expected.transactions[1].direction = types::TransactionDirection::credit;
  // The expected statement is rebuilt through the native steps in the same order: directions, then
  // FITIDs, then reconciliation.
  fitids::assign_fitids(expected.transactions);
  // 100000 - 1 + 25000 = 124999, which does not equal the stated 125000, so the reconciliation
  // must fail.
  expected.reconciliation = reconcile::reconcile_transactions(expected.metadata, expected.transactions);
  EXPECT_EQ(*result, expected);
  EXPECT_NE(result->transactions[1].fitid, "QVSTALE");
  EXPECT_TRUE(result->transactions[1].edited);
  EXPECT_EQ(result->transactions[1].id, "tx-0042");
  EXPECT_EQ(result->warnings, std::vector<std::string>{"kept"});
  EXPECT_FALSE(result->reconciliation.reconciled);
}

// The answer of update_recheck_session, read back as the page reads it.
struct RowAnswer {
  uint64_t index = 0;
  Transaction transaction;
};
struct SessionAnswer {
  types::StatementMetadata metadata;
  std::vector<RowAnswer> rows;
  types::ReconciliationSummary reconciliation;
};

// Both fields are required, so json::read_record rejects an answer row that lacks either one.
constexpr std::array<json::Field<RowAnswer>, 2> kRowAnswerFields{{
    {"index", json::Presence::required, [](json::Reader& r, RowAnswer& a) { return r.read_u64(a.index); }},
    {"transaction", json::Presence::required,
     [](json::Reader& r, RowAnswer& a) { return types_json::read_transaction(r, a.transaction); }},
}};
// The "row answer" name is used in read_record's error messages.
Status read_row_answer(json::Reader& reader, RowAnswer& answer) {
  return json::read_record(reader, answer, "row answer", kRowAnswerFields);
}
// Rows are read through read_row_answer, one element at a time, by json::read_list.
constexpr std::array<json::Field<SessionAnswer>, 3> kSessionAnswerFields{{
    {"metadata", json::Presence::required,
     [](json::Reader& r, SessionAnswer& a) { return types_json::read_statement_metadata(r, a.metadata); }},
    {"rows", json::Presence::required,
     [](json::Reader& r, SessionAnswer& a) { return json::read_list(r, a.rows, read_row_answer); }},
    {"reconciliation", json::Presence::required,
     [](json::Reader& r, SessionAnswer& a) { return types_json::read_reconciliation_summary(r, a.reconciliation); }},
}};
Status read_session_answer(json::Reader& reader, SessionAnswer& answer) {
  return json::read_record(reader, answer, "session answer", kSessionAnswerFields);
}

// The corrections of `changed` against `held`, as the page sends them: the metadata when it differs, and the
// rows that differ.
std::string changes_json(const StatementResult& held, const StatementResult& changed) {
  std::string text = "{\"metadata\":";
  text += held.metadata == changed.metadata ? "null" : types_json::statement_metadata_json(changed.metadata);
  text += ",\"rows\":[";
  bool first = true;
  for (size_t i = 0; i < changed.transactions.size(); ++i) {
    if (held.transactions[i] == changed.transactions[i]) continue;
    // The first flag puts commas only between entries, so no change gives "rows":[].
    text += first ? "" : ",";
    first = false;
    text += "{\"index\":" + std::to_string(i) + ",\"transaction\":" +
            types_json::transaction_json(changed.transactions[i]) + "}";
  }
  return text + "]}";
}

// Many random corrections of a statement whose rows mostly have twins (the same date, amount and cleaned
// description): after each, the statement the page builds from the answer is the whole re-check's.
TEST(PageEngineTest, RecheckSessionGivesTheWholeRecheckAfterEveryCorrection) {
  const std::vector<std::string> dates = {"2024-01-05", "2024-01-06"};
  const std::vector<int64_t> amounts = {-450, 450, 0, 99999};
  const std::vector<std::string> descriptions = {"Coffee #1", "COFFEE 1", "coffee 1", "Rent", "Caf\xC3\xA9", "!!"};
  // A fixed seed makes every run draw the same rows and corrections, so a failure can be
  // reproduced.
  std::mt19937 random(20240105);
  const auto pick = [&random](const auto& list) { return list[random() % list.size()]; };

  StatementResult statement = sample_statement();
  statement.transactions.clear();
  for (int i = 1; i <= 300; ++i) {
    // Ids come from fitids::transaction_id, as the page would hold them.
    Transaction t = row(fitids::transaction_id(static_cast<uint64_t>(i)), pick(dates), pick(amounts), pick(descriptions));
    // About one row in three gets a running balance, so rows with and without one are mixed.
    if (random() % 3 == 0) t.running_balance_cents = 100000 + static_cast<int64_t>(random() % 500);
    statement.transactions.push_back(t);
  }
  const std::string opened_json = types_json::statement_result_json(statement);
  RecheckSession session;
  const Result<std::string> opened = open_recheck_session(session, opened_json);
  ASSERT_TRUE(opened) << opened.error();
  // Opening a session must answer exactly what a one-off reconcile of the same JSON answers.
  ASSERT_EQ(*opened, *reconcile_statement_json(opened_json));
  // page holds what the page currently shows; each step sends its difference from this.
  StatementResult page = *types_json::parse_statement_result(*opened);

  // Counts rows whose FITID changed although this step did not touch them.
  size_t shifted = 0;
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    StatementResult changed = page;
    // at is drawn once and shared by every kind of change below.
    const size_t at = random() % changed.transactions.size();
    switch (random() % 4) {
      case 0:  // a correction, which may make the row a twin of others or take it from its twins
        changed.transactions[at].date = pick(dates);
        changed.transactions[at].description = pick(descriptions);
        changed.transactions[at].amount_cents = pick(amounts);
        changed.transactions[at].edited = true;
        break;
      case 1:  // a switch of direction, the direction left as it was
        // Negating the amount without touching direction leaves the direction stale, so the
        // recheck must correct it.
        changed.transactions[at].amount_cents = -changed.transactions[at].amount_cents;
        break;
      case 2:  // a header balance
        // The ending balance drawn is 100000 to 100002, so the metadata sometimes changes and
        // sometimes does not.
        changed.metadata.ending_balance_cents = 100000 + static_cast<int64_t>(random() % 3);
        break;
      default:  // two rows exchanged
        // The second index may equal at, in which case nothing changes and the change set has no
        // rows.
        std::swap(changed.transactions[at], changed.transactions[random() % changed.transactions.size()]);
        break;
    }
    // Only the difference from page is sent; the session must apply it to its own stored copy.
    const Result<std::string> answered = update_recheck_session(session, changes_json(page, changed));
    ASSERT_TRUE(answered) << answered.error();
    const Result<SessionAnswer> answer = json::read_document(*answered, read_session_answer);
    ASSERT_TRUE(answer) << answer.error();
    StatementResult built = changed;
    built.metadata = answer->metadata;
    built.reconciliation = answer->reconciliation;
    // The page applies the answered rows over its own corrected copy; any row not answered keeps
    // the value the page already has.
    for (size_t i = 0; i < answer->rows.size(); ++i) {
      const RowAnswer& answered_row = answer->rows[i];
      ASSERT_LT(answered_row.index, built.transactions.size());
      if (i > 0) {
        // Answered rows must come in strictly increasing index order, so none is repeated or out
        // of order.
        ASSERT_LT(answer->rows[i - 1].index, answered_row.index);
      }
      // A row the step left alone but whose FITID changed shows that a correction can move the
      // FITIDs of its twins.
      const bool untouched = changed.transactions[answered_row.index] == page.transactions[answered_row.index];
      if (untouched && answered_row.transaction.fitid != page.transactions[answered_row.index].fitid) ++shifted;
      built.transactions[answered_row.index] = answered_row.transaction;
    }
    // Compared as JSON texts, which show where they part.
    const std::string whole = types_json::statement_result_json(recheck_statement(changed));
    ASSERT_EQ(types_json::statement_result_json(built), whole);
    ASSERT_EQ(types_json::statement_result_json(session.statement), whole);
    // The next step diffs against what the page now holds, so errors would accumulate across
    // steps.
    page = built;
  }
  // Without at least one such shift, the test would not show that the answer must include rows
  // beyond those corrected.
  EXPECT_GT(shifted, 0U) << "no correction moved the FITID of a row it did not touch";
}

TEST(PageEngineTest, RecheckSessionOpenedFromSpansKeepsTheStatementAsParsed) {
  const std::vector<types::PageSpan> spans = {
      {1, 40, 60, 120, 10, "Statement Period January 1, 2024 through January 31, 2024"},
      {1, 40, 90, 60, 10, "01/05"},  {1, 110, 90, 120, 10, "Coffee"}, {1, 400, 90, 50, 10, "-4.50"},
      {1, 40, 110, 60, 10, "01/06"}, {1, 110, 110, 120, 10, "Coffee"}, {1, 400, 110, 50, 10, "-4.50"},
  };
  const std::string spans_json = types_json::page_span_list_json(spans);
  RecheckSession session;
  // Opening from spans parses the PDF text and keeps the result. The answer must be the same text
  // that parse_statement_spans gives.
  const Result<std::string> opened = open_recheck_session_from_spans(session, spans_json, "a.pdf");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened, *parse_statement_spans(spans_json, "a.pdf"));
  ASSERT_TRUE(session.open);
  StatementResult page = *types_json::parse_statement_result(*opened);
  // The two spans of "Coffee" at "-4.50" on 01/05 and 01/06 must give two rows.
  ASSERT_EQ(page.transactions.size(), 2U);

  // The first row takes the second's date: the twins' occurrence numbers, and so both FITIDs, move.
  StatementResult changed = page;
  changed.transactions[0].date = changed.transactions[1].date;
  changed.transactions[0].edited = true;
  ASSERT_TRUE(update_recheck_session(session, changes_json(page, changed)));
  EXPECT_EQ(types_json::statement_result_json(session.statement),
            types_json::statement_result_json(recheck_statement(changed)));

  // Unreadable span JSON must fail, and it must also close the session that was open before.
  ASSERT_FALSE(open_recheck_session_from_spans(session, "{", "a.pdf"));
  EXPECT_FALSE(session.open);
}

TEST(PageEngineTest, RecheckSessionRefusesWhatItCannotApplyAndChangesNothing) {
  RecheckSession session;
  // A session never opened refuses any change set with this message.
  const Result<std::string> closed = update_recheck_session(session, "{\"metadata\":null,\"rows\":[]}");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "No statement is kept for corrections");

  const std::string statement = types_json::statement_result_json(sample_statement());
  ASSERT_TRUE(open_recheck_session(session, statement));
  const StatementResult kept = session.statement;
  const std::string rent = types_json::transaction_json(sample_statement().transactions[1]);
  // Each case holds a change set and the exact error it must give. The first set has a valid row 0
  // but an out-of-range row 2, so it is rejected as a whole.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"metadata\":null,\"rows\":[{\"index\":0,\"transaction\":" + rent + "},{\"index\":2,\"transaction\":" +
           rent + "}]}",
       "Invalid statement changes: row 2 is beyond the 2 rows kept"},
      {"{\"metadata\":null,\"rows\":[{\"index\":0,\"transaction\":7}]}",
       "Invalid statement changes JSON: invalid type: integer `7`, expected struct Transaction with 16 elements at "
       "line 1 column 51"},
      {"{\"metadata\":{},\"rows\":[]}",
       "Invalid statement changes JSON: missing field `fileName` at line 1 column 14"},
  };
  for (const auto& [changes, message] : cases) {
    SCOPED_TRACE(changes);
    const Result<std::string> refused = update_recheck_session(session, changes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), message);
    // After each refusal the stored statement must be unchanged, including the valid row 0 of the
    // first case.
    EXPECT_TRUE(session.statement == kept);
  }
  // An unreadable statement closes the session rather than leaving an older statement to be corrected.
  ASSERT_FALSE(open_recheck_session(session, "[]"));
  // Once the failed open has closed the session, any update must be refused.
  EXPECT_FALSE(update_recheck_session(session, "{\"metadata\":null,\"rows\":[]}"));
}

TEST(PageEngineTest, MergeReadsAnArrayOfStatements) {
  const StatementResult jan = sample_statement();
  const std::string array =
      "[" + types_json::statement_result_json(jan) + "," + types_json::statement_result_json(jan) + "]";
  const Result<std::string> json = merge_statements_json(array);
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(*json, merge::statement_merge_result_json(merge::merge_statements({jan, jan})));
  // Whitespace around an empty array is accepted, and merging nothing must match the native merge
  // of an empty list.
  const Result<std::string> empty = merge_statements_json(" [ ] ");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, merge::statement_merge_result_json(merge::merge_statements({})));
}

TEST(PageEngineTest, TextExportChoosesTheWriterByLowerCasedIdentifier) {
  const StatementResult statement = sample_statement();
  const std::string json = types_json::statement_result_json(statement);
  struct Case {
    std::string format;
    exporter::ExportTextResult (*writer)(const StatementResult&);
  };
  // Identifiers are matched after lower-casing, and "csv" and "standard_csv" both pick the
  // standard writer.
  const Case cases[] = {
      {"qbo", exporter::export_qbo},
      {"QBO", exporter::export_qbo},
      {"iif", exporter::export_iif},
      {"csv", exporter::export_standard_csv},
      {"Standard_CSV", exporter::export_standard_csv},
      {"xero", exporter::export_xero_csv},
      {"XERO_csv", exporter::export_xero_csv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Result<std::string> result = export_statement_text(json, c.format);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, export_text_result_json(c.writer(statement)));
  }
  // Quotes, CR and LF must be escaped in content, and field names are written in camelCase.
  EXPECT_EQ(export_text_result_json({"a\"\r\n", "Jan-Statement.csv", "text/csv;charset=utf-8", 2, 2}),
            "{\"content\":\"a\\\"\\r\\n\",\"filename\":\"Jan-Statement.csv\",\"mimeType\":\"text/csv;charset=utf-8\","
            "\"exportedCount\":2,\"totalCount\":2}");
}

TEST(PageEngineTest, WorkbookExportAndItsPageForm) {
  const StatementResult statement = sample_statement();
  const Result<exporter::ExportBinaryResult> workbook =
      export_statement_xlsx(types_json::statement_result_json(statement));
  ASSERT_TRUE(workbook) << workbook.error();
  const Result<exporter::ExportBinaryResult> native = exporter::export_xlsx(statement);
  ASSERT_TRUE(native);
  EXPECT_EQ(*workbook, *native);
  // Binary content is written as a JSON array of byte values from 0 to 255.
  EXPECT_EQ(export_binary_result_json({{0, 80, 255}, "a-audit.xlsx", "application/x", 0, 0}),
            "{\"bytes\":[0,80,255],\"filename\":\"a-audit.xlsx\",\"mimeType\":\"application/x\",\"exportedCount\":0,"
            "\"totalCount\":0}");
}

TEST(PageEngineTest, ErrorTexts) {
  const std::string statement = types_json::statement_result_json(sample_statement());
  struct Case {
    std::string name;
    Result<std::string> result;
    std::string message;
  };
  // Each case names a failing call and the exact error text it must produce.
  const Case cases[] = {
      {"spans not an array", parse_statement_spans("{}", "a.pdf"),
       "Invalid PageSpan JSON: invalid type: map, expected a sequence at line 1 column 1"},
      {"span without height",
       parse_statement_spans("[{\"page\":1,\"x\":0,\"y\":0,\"width\":1,\"text\":\"a\"}]", "a.pdf"),
       "Invalid PageSpan JSON: missing field `height` at line 1 column 44"},
      {"reconcile of nothing", reconcile_statement_json(""),
       "Invalid StatementResult JSON: EOF while parsing a value at line 1 column 1"},
      {"merge of one statement, not a list", merge_statements_json(statement),
       "Invalid StatementResult[] JSON: invalid type: map, expected a sequence at line 1 column 1"},
      {"merge with a bad element", merge_statements_json("[\n" + statement + ",\n 7]"),
       "Invalid StatementResult[] JSON: invalid type: integer `7`, expected struct StatementResult with 4 elements "
       "at line 3 column 2"},
      {"merge with text after the list", merge_statements_json("[] x"),
       "Invalid StatementResult[] JSON: trailing characters at line 1 column 4"},
      {"export with a leading blank", export_statement_text(statement, " qbo"),
       "Unsupported text export format ' qbo'"},
      {"export of the workbook as text", export_statement_text(statement, "XLSX"),
       "Unsupported text export format 'xlsx'"},
      {"export of an empty identifier", export_statement_text(statement, ""), "Unsupported text export format ''"},
      {"statement is read before the identifier", export_statement_text("[]", "xlsx"),
       "Invalid StatementResult JSON: invalid length 0, expected struct StatementResult with 4 elements at line 1 "
       "column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error(), c.message);
  }
  // The workbook entry reads the statement with the same reader, so null gives the same kind of
  // message.
  const Result<exporter::ExportBinaryResult> workbook = export_statement_xlsx("null");
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error(),
            "Invalid StatementResult JSON: invalid type: null, expected struct StatementResult with 4 elements at "
            "line 1 column 4");
}

}  // namespace
}  // namespace quorvel::page_engine
