// The in-page engine's entry points over JSON texts: results equal to the native modules', and their error texts.
#include "page/page_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "reconcile/merge.h"
#include "reconcile/reconcile.h"
#include "pipeline/engine.h"
#include "statement/fitids.h"
#include "statement/types_json.h"
#include "transaction_fixture.h"

namespace quorvel::page_engine {
namespace {

using types::StatementResult;
using types::Transaction;

Transaction row(std::string id, std::string date, int64_t amount_cents, std::string description) {
  return fixture::transaction(std::move(id), std::move(date), amount_cents, std::move(description));
}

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
  const Result<std::string> json = parse_statement_spans(types_json::page_span_list_json(spans), "a b.pdf");
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(*json, types_json::statement_result_json(engine::parse_statement_native(spans, "a b.pdf")));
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

  const Result<std::string> json = reconcile_statement_json(types_json::statement_result_json(edited));
  ASSERT_TRUE(json) << json.error();
  const Result<StatementResult> result = types_json::parse_statement_result(*json);
  ASSERT_TRUE(result);

  StatementResult expected = edited;
  expected.transactions[0].direction = types::TransactionDirection::debit;
  expected.transactions[1].direction = types::TransactionDirection::credit;
  fitids::assign_fitids(expected.transactions);
  expected.reconciliation = reconcile::reconcile_transactions(expected.metadata, expected.transactions);
  EXPECT_EQ(*result, expected);
  EXPECT_NE(result->transactions[1].fitid, "QVSTALE");
  EXPECT_TRUE(result->transactions[1].edited);
  EXPECT_EQ(result->transactions[1].id, "tx-0042");
  EXPECT_EQ(result->warnings, std::vector<std::string>{"kept"});
  EXPECT_FALSE(result->reconciliation.reconciled);
}

TEST(PageEngineTest, MergeReadsAnArrayOfStatements) {
  const StatementResult jan = sample_statement();
  const std::string array =
      "[" + types_json::statement_result_json(jan) + "," + types_json::statement_result_json(jan) + "]";
  const Result<std::string> json = merge_statements_json(array);
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(*json, merge::statement_merge_result_json(merge::merge_statements({jan, jan})));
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
  const Result<exporter::ExportBinaryResult> workbook = export_statement_xlsx("null");
  ASSERT_FALSE(workbook);
  EXPECT_EQ(workbook.error(),
            "Invalid StatementResult JSON: invalid type: null, expected struct StatementResult with 4 elements at "
            "line 1 column 4");
}

}  // namespace
}  // namespace quorvel::page_engine
