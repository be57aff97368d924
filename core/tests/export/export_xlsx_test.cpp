// The audit workbook: package layout, the exact sheet XML, the verdict cells, and files for outside readers.
#include "export/export_xlsx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reconcile/reconcile.h"
#include "statement/amount.h"
#include "unzip_for_tests.h"

namespace quorvel::exporter {
namespace {

using types::StatementResult;
using types::Transaction;

// The description is the payee text plus ' memo', and the section follows the sign: negative
// amounts go to Withdrawals, zero and positive amounts to Deposits.
Transaction row(std::string date, std::string payee, int64_t cents, std::optional<int64_t> running, uint32_t page,
                std::string fitid) {
  Transaction t;
  t.date = std::move(date);
  t.payee = std::move(payee);
  t.description = t.payee.str() + " memo";
  t.section = cents < 0 ? "Withdrawals" : "Deposits";
  t.amount_cents = cents;
  t.direction = types::direction_for_amount(cents);
  t.running_balance_cents = running;
  t.page = page;
  t.fitid = std::move(fitid);
  return t;
}

// Beginning $1,000.00, +500.00, -250.00 (no printed balance), -0.01, ending $1,249.99: reconciled.
StatementResult three_rows() {
  StatementResult s;
  s.metadata.file_name = "Chase Statement.pdf";
  s.metadata.bank_name = "Chase";
  s.metadata.account_label = "Business Checking";
  s.metadata.account_last4 = "1234";
  s.metadata.period_start = "2024-01-01";
  s.metadata.period_end = "2024-01-31";
  s.metadata.beginning_balance_cents = 100000;
  s.metadata.ending_balance_cents = 124999;
  // Running sum: 100000 + 50000 = 150000 matches row 1's printed balance, and 150000 - 25000 - 1 =
  // 124999 matches row 3's printed balance and the ending balance. So there are no mismatches and
  // the variance is 0.00.
  s.transactions = {row("2024-01-05", "Deposit", 50000, 150000, 1, "QVA1"),
                    row("2024-01-10", "Rent & <Co>", -25000, std::nullopt, 2, "QVB2"),
                    row("2024-01-20", "Fee", -1, 124999, 2, "QVC3")};
  return s;
}

// Holds the parts in their stored order; sheet1 and sheet2 copy the last two of the seven entries.
struct Workbook {
  std::vector<test_support::UnzippedEntry> entries;
  std::string sheet1;
  std::string sheet2;
};

// On an export error the EXPECT fails and an empty book comes back. The sheet texts are filled
// only when exactly seven parts unzip; otherwise they stay empty and later searches fail instead
// of indexing past the end.
Workbook open_workbook(const StatementResult& statement) {
  const Result<ExportBinaryResult> result = export_xlsx(statement);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  Workbook book;
  if (!result.ok()) return book;
  book.entries = test_support::unzip(result->bytes);
  if (book.entries.size() == 7) {
    book.sheet1 = book.entries[5].content;
    book.sheet2 = book.entries[6].content;
  }
  return book;
}

// Each of the seven parts checked below begins with this declaration.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

TEST(XlsxPackage, HoldsTheSevenPartsInOrderWithTheFixedPartSizes) {
  const Workbook book = open_workbook(three_rows());
  // A size of 0 marks a part whose size depends on the statement and is not checked.
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"[Content_Types].xml", 835},        {"_rels/.rels", 300},    {"xl/workbook.xml", 361},
      {"xl/_rels/workbook.xml.rels", 575}, {"xl/styles.xml", 1001}, {"xl/worksheets/sheet1.xml", 0},
      {"xl/worksheets/sheet2.xml", 0}};
  // ASSERT rather than EXPECT, because the loop indexes both lists by the same position.
  ASSERT_EQ(book.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(book.entries[i].name, expected[i].first);
    if (expected[i].second != 0) {
      EXPECT_EQ(book.entries[i].content.size(), expected[i].second) << expected[i].first;
    }
    // rfind(kDeclaration, 0) == 0 checks that the part starts with the declaration.
    EXPECT_EQ(book.entries[i].content.rfind(kDeclaration, 0), 0u) << expected[i].first;
  }
  // Unlike the sheets, workbook.xml puts a line feed after the declaration. Its two sheets map to
  // rId1 and rId2.
  EXPECT_EQ(book.entries[2].content.substr(kDeclaration.size()),
            "\n<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
            "  <sheets>\n"
            "    <sheet name=\"Transactions\" sheetId=\"1\" r:id=\"rId1\"/>\n"
            "    <sheet name=\"Reconciliation\" sheetId=\"2\" r:id=\"rId2\"/>\n"
            "  </sheets>\n"
            "</workbook>");
}

TEST(XlsxPackage, NamesTheFileAndCountsEveryRow) {
  struct Case {
    std::string file_name;
    size_t rows;
    std::string expected;
  };
  // Each filename is the safe stem plus -audit.xlsx. The exact uppercase .PDF comes off, the
  // two-byte 'ä' becomes one '-', and an empty name falls back to statement.
  const std::vector<Case> cases = {{"Chase Statement.pdf", 3, "Chase-Statement-audit.xlsx"},
                                   {"M\xC3\xA4rz_2024.PDF", 0, "M-rz_2024-audit.xlsx"},
                                   {"", 1, "statement-audit.xlsx"}};
  for (const Case& c : cases) {
    StatementResult s = three_rows();
    s.metadata.file_name = c.file_name;
    // Cutting the statement down to 0 or 1 rows still exports, and both counts equal the number of
    // rows kept.
    s.transactions.resize(c.rows);
    const Result<ExportBinaryResult> result = export_xlsx(s);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->filename, c.expected);
    EXPECT_EQ(result->mime_type, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(result->exported_count, c.rows);
    EXPECT_EQ(result->total_count, c.rows);
  }
}

TEST(XlsxSheets, WriteTheTransactionsAndTheReconciliationExactly) {
  const Workbook book = open_workbook(three_rows());
  // The sheets put no line feed between the declaration and the root element.
  const std::string header =
      std::string(kDeclaration) + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // Style 1 marks headers and TOTAL, 0 text and page cells, 2 amounts and 3 totals. Debit holds a
  // negative amount's magnitude and Credit a positive one, with 0.00 in the other. Row 3 has no
  // printed balance, so H3 is left out. TOTAL sits at row count + 2 = 5 with cached sums 250.00 +
  // 0.01 = 250.01, 500.00, and 500.00 - 250.00 - 0.01 = 249.99.
  EXPECT_EQ(book.sheet1, header +
                             "<cols><col min=\"1\" max=\"1\" width=\"13\" customWidth=\"1\"/>"
                             "<col min=\"2\" max=\"2\" width=\"26\" customWidth=\"1\"/>"
                             "<col min=\"3\" max=\"3\" width=\"46\" customWidth=\"1\"/>"
                             "<col min=\"4\" max=\"4\" width=\"24\" customWidth=\"1\"/>"
                             "<col min=\"5\" max=\"8\" width=\"16\" customWidth=\"1\"/>"
                             "<col min=\"9\" max=\"9\" width=\"24\" customWidth=\"1\"/>"
                             "<col min=\"10\" max=\"10\" width=\"8\" customWidth=\"1\"/></cols><sheetData>"
                             "<row r=\"1\">"
                             "<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Date</t></is></c>"
                             "<c r=\"B1\" s=\"1\" t=\"inlineStr\"><is><t>Payee</t></is></c>"
                             "<c r=\"C1\" s=\"1\" t=\"inlineStr\"><is><t>Description</t></is></c>"
                             "<c r=\"D1\" s=\"1\" t=\"inlineStr\"><is><t>Section</t></is></c>"
                             "<c r=\"E1\" s=\"1\" t=\"inlineStr\"><is><t>Debit</t></is></c>"
                             "<c r=\"F1\" s=\"1\" t=\"inlineStr\"><is><t>Credit</t></is></c>"
                             "<c r=\"G1\" s=\"1\" t=\"inlineStr\"><is><t>Net Amount</t></is></c>"
                             "<c r=\"H1\" s=\"1\" t=\"inlineStr\"><is><t>Running Balance</t></is></c>"
                             "<c r=\"I1\" s=\"1\" t=\"inlineStr\"><is><t>FITID</t></is></c>"
                             "<c r=\"J1\" s=\"1\" t=\"inlineStr\"><is><t>Page</t></is></c></row>"
                             "<row r=\"2\">"
                             "<c r=\"A2\" s=\"0\" t=\"inlineStr\"><is><t>2024-01-05</t></is></c>"
                             "<c r=\"B2\" s=\"0\" t=\"inlineStr\"><is><t>Deposit</t></is></c>"
                             "<c r=\"C2\" s=\"0\" t=\"inlineStr\"><is><t>Deposit memo</t></is></c>"
                             "<c r=\"D2\" s=\"0\" t=\"inlineStr\"><is><t>Deposits</t></is></c>"
                             "<c r=\"E2\" s=\"2\"><v>0.00</v></c><c r=\"F2\" s=\"2\"><v>500.00</v></c>"
                             "<c r=\"G2\" s=\"2\"><v>500.00</v></c><c r=\"H2\" s=\"2\"><v>1500.00</v></c>"
                             "<c r=\"I2\" s=\"0\" t=\"inlineStr\"><is><t>QVA1</t></is></c>"
                             "<c r=\"J2\" s=\"0\"><v>1</v></c></row>"
                             "<row r=\"3\">"
                             "<c r=\"A3\" s=\"0\" t=\"inlineStr\"><is><t>2024-01-10</t></is></c>"
                             "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t>Rent &amp; &lt;Co&gt;</t></is></c>"
                             "<c r=\"C3\" s=\"0\" t=\"inlineStr\"><is><t>Rent &amp; &lt;Co&gt; memo</t></is></c>"
                             "<c r=\"D3\" s=\"0\" t=\"inlineStr\"><is><t>Withdrawals</t></is></c>"
                             "<c r=\"E3\" s=\"2\"><v>250.00</v></c><c r=\"F3\" s=\"2\"><v>0.00</v></c>"
                             "<c r=\"G3\" s=\"2\"><v>-250.00</v></c>"
                             "<c r=\"I3\" s=\"0\" t=\"inlineStr\"><is><t>QVB2</t></is></c>"
                             "<c r=\"J3\" s=\"0\"><v>2</v></c></row>"
                             "<row r=\"4\">"
                             "<c r=\"A4\" s=\"0\" t=\"inlineStr\"><is><t>2024-01-20</t></is></c>"
                             "<c r=\"B4\" s=\"0\" t=\"inlineStr\"><is><t>Fee</t></is></c>"
                             "<c r=\"C4\" s=\"0\" t=\"inlineStr\"><is><t>Fee memo</t></is></c>"
                             "<c r=\"D4\" s=\"0\" t=\"inlineStr\"><is><t>Withdrawals</t></is></c>"
                             "<c r=\"E4\" s=\"2\"><v>0.01</v></c><c r=\"F4\" s=\"2\"><v>0.00</v></c>"
                             "<c r=\"G4\" s=\"2\"><v>-0.01</v></c><c r=\"H4\" s=\"2\"><v>1249.99</v></c>"
                             "<c r=\"I4\" s=\"0\" t=\"inlineStr\"><is><t>QVC3</t></is></c>"
                             "<c r=\"J4\" s=\"0\"><v>2</v></c></row>"
                             "<row r=\"5\">"
                             "<c r=\"A5\" s=\"1\" t=\"inlineStr\"><is><t>TOTAL</t></is></c>"
                             "<c r=\"E5\" s=\"3\"><f>SUM(E2:E4)</f><v>250.01</v></c>"
                             "<c r=\"F5\" s=\"3\"><f>SUM(F2:F4)</f><v>500.00</v></c>"
                             "<c r=\"G5\" s=\"3\"><f>SUM(G2:G4)</f><v>249.99</v></c></row>"
                             "</sheetData></worksheet>");
  // Rows 5 and 6 are left empty. Credits and debits sum the Transactions columns F and E, the
  // computed ending balance is 1000.00 + 500.00 - 250.01 = 1249.99, and its variance against the
  // printed 1249.99 is 0.00. RECONCILED needs a zero rounded variance, 'Present' in B16 and no
  // mismatches in B17. Column C repeats each formula as text.
  EXPECT_EQ(book.sheet2,
            header +
                "<cols><col min=\"1\" max=\"1\" width=\"34\" customWidth=\"1\"/>"
                "<col min=\"2\" max=\"2\" width=\"24\" customWidth=\"1\"/>"
                "<col min=\"3\" max=\"3\" width=\"42\" customWidth=\"1\"/></cols><sheetData>"
                "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Quorvel Audit Reconciliation</t></is></c>"
                "<c r=\"B1\" s=\"1\" t=\"inlineStr\"><is><t>Chase</t></is></c></row>"
                "<row r=\"2\"><c r=\"A2\" s=\"1\" t=\"inlineStr\"><is><t>Source File</t></is></c>"
                "<c r=\"B2\" s=\"0\" t=\"inlineStr\"><is><t>Chase Statement.pdf</t></is></c></row>"
                "<row r=\"3\"><c r=\"A3\" s=\"1\" t=\"inlineStr\"><is><t>Account</t></is></c>"
                "<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t>Business Checking (****1234)</t></is></c></row>"
                "<row r=\"4\"><c r=\"A4\" s=\"1\" t=\"inlineStr\"><is><t>Statement Period</t></is></c>"
                "<c r=\"B4\" s=\"0\" t=\"inlineStr\"><is><t>2024-01-01 to 2024-01-31</t></is></c></row>"
                "<row r=\"7\"><c r=\"A7\" s=\"1\" t=\"inlineStr\"><is><t>Metric</t></is></c>"
                "<c r=\"B7\" s=\"1\" t=\"inlineStr\"><is><t>Amount</t></is></c>"
                "<c r=\"C7\" s=\"1\" t=\"inlineStr\"><is><t>Formula / Audit Basis</t></is></c></row>"
                "<row r=\"8\"><c r=\"A8\" s=\"0\" t=\"inlineStr\"><is><t>Beginning Balance</t></is></c>"
                "<c r=\"B8\" s=\"2\"><v>1000.00</v></c>"
                "<c r=\"C8\" s=\"0\" t=\"inlineStr\"><is><t>Statement Header</t></is></c></row>"
                "<row r=\"9\"><c r=\"A9\" s=\"0\" t=\"inlineStr\"><is><t>Total Credits (+)</t></is></c>"
                "<c r=\"B9\" s=\"2\"><f>SUM(Transactions!F2:F4)</f><v>500.00</v></c>"
                "<c r=\"C9\" s=\"0\" t=\"inlineStr\"><is><t>=SUM(Transactions!F2:F4)</t></is></c></row>"
                "<row r=\"10\"><c r=\"A10\" s=\"0\" t=\"inlineStr\"><is><t>Total Debits (-)</t></is></c>"
                "<c r=\"B10\" s=\"2\"><f>SUM(Transactions!E2:E4)</f><v>250.01</v></c>"
                "<c r=\"C10\" s=\"0\" t=\"inlineStr\"><is><t>=SUM(Transactions!E2:E4)</t></is></c></row>"
                "<row r=\"11\"><c r=\"A11\" s=\"0\" t=\"inlineStr\"><is><t>Net Change</t></is></c>"
                "<c r=\"B11\" s=\"2\"><f>B9-B10</f><v>249.99</v></c>"
                "<c r=\"C11\" s=\"0\" t=\"inlineStr\"><is><t>=B9-B10</t></is></c></row>"
                "<row r=\"12\"><c r=\"A12\" s=\"1\" t=\"inlineStr\"><is><t>Computed Ending Balance</t></is></c>"
                "<c r=\"B12\" s=\"3\"><f>B8+B9-B10</f><v>1249.99</v></c>"
                "<c r=\"C12\" s=\"0\" t=\"inlineStr\"><is><t>=B8+B9-B10</t></is></c></row>"
                "<row r=\"13\"><c r=\"A13\" s=\"1\" t=\"inlineStr\"><is><t>Statement Ending Balance</t></is></c>"
                "<c r=\"B13\" s=\"3\"><v>1249.99</v></c>"
                "<c r=\"C13\" s=\"0\" t=\"inlineStr\"><is><t>Statement Header</t></is></c></row>"
                "<row r=\"14\"><c r=\"A14\" s=\"1\" t=\"inlineStr\"><is><t>Discrepancy (Variance)</t></is></c>"
                "<c r=\"B14\" s=\"3\"><f>B12-B13</f><v>0.00</v></c>"
                "<c r=\"C14\" s=\"0\" t=\"inlineStr\"><is><t>=B12-B13</t></is></c></row>"
                "<row r=\"15\"><c r=\"A15\" s=\"1\" t=\"inlineStr\"><is><t>Reconciliation Status</t></is></c>"
                "<c r=\"B15\" s=\"1\" t=\"str\"><f>IF(AND(ROUND(B14,2)=0,B16=&quot;Present&quot;,B17=0),"
                "&quot;RECONCILED&quot;,&quot;DISCREPANCY&quot;)</f><v>RECONCILED</v></c>"
                "<c r=\"C15\" s=\"0\" t=\"inlineStr\"><is><t>RECONCILED \xC2\xB7 $1,000.00 + $500.00 \xE2\x88\x92 "
                "$250.01 = $1,249.99 ($0.00 variance)</t></is></c></row>"
                "<row r=\"16\"><c r=\"A16\" s=\"0\" t=\"inlineStr\"><is><t>Header Balances</t></is></c>"
                "<c r=\"B16\" s=\"0\" t=\"inlineStr\"><is><t>Present</t></is></c>"
                "<c r=\"C16\" s=\"0\" t=\"inlineStr\"><is><t>Statement Header</t></is></c></row>"
                "<row r=\"17\"><c r=\"A17\" s=\"0\" t=\"inlineStr\"><is><t>Running-Balance Mismatches</t></is></c>"
                "<c r=\"B17\" s=\"0\"><v>0</v></c>"
                "<c r=\"C17\" s=\"0\" t=\"inlineStr\"><is><t>Printed running balances that differ from the running "
                "sum</t></is></c></row>"
                "</sheetData></worksheet>");
}

// One statement change and the cells it must (and must not) produce.
struct CellCase {
  // The case name feeds SCOPED_TRACE. change edits a fresh copy of three_rows; each in_sheet
  // string must occur in that sheet and each not_in_sheet1 string must not.
  std::string name;
  std::function<void(StatementResult&)> change;
  std::vector<std::string> in_sheet1;
  std::vector<std::string> in_sheet2;
  std::vector<std::string> not_in_sheet1;
};

// The text goes in as given, so callers pass it already escaped the way the sheet must show it.
std::string text_cell(const std::string& ref, const std::string& style, const std::string& text) {
  return "<c r=\"" + ref + "\" s=\"" + style + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

TEST(XlsxSheets, FollowTheStatementInEachCase) {
  // Range ends follow the row count: with no rows, TOTAL moves to row 3 and sums E2:E2, and with
  // one row the sums also stop at row 2. When row 3 prints 1250.00 against a sum of 1249.99, the
  // variance stays 0.00, but B17 counts 1 mismatch and the status becomes DISCREPANCY.
  const std::vector<CellCase> cases = {
      {"no transactions: TOTAL in row 3 sums the empty row 2",
       [](StatementResult& s) {
         s.transactions.clear();
         // Setting the ending balance equal to the beginning balance keeps the empty statement
         // reconciled.
         s.metadata.ending_balance_cents = 100000;
       },
       {"<row r=\"3\"><c r=\"A3\" s=\"1\" t=\"inlineStr\"><is><t>TOTAL</t></is></c>"
        "<c r=\"E3\" s=\"3\"><f>SUM(E2:E2)</f><v>0.00</v></c><c r=\"F3\" s=\"3\"><f>SUM(F2:F2)</f><v>0.00</v></c>"
        "<c r=\"G3\" s=\"3\"><f>SUM(G2:G2)</f><v>0.00</v></c></row></sheetData>"},
       {"<f>SUM(Transactions!F2:F2)</f><v>0.00</v>", "<v>RECONCILED</v>"},
       {"<row r=\"2\">"}},
      {"one transaction: the sums still end at row 2",
       [](StatementResult& s) { s.transactions.resize(1); },
       {"<c r=\"E3\" s=\"3\"><f>SUM(E2:E2)</f><v>0.00</v></c>"},
       {"<f>SUM(Transactions!E2:E2)</f><v>0.00</v>"},
       {}},
      {"no period",
       [](StatementResult& s) {
         // Each missing end of the period shows as N/A in the period text.
         s.metadata.period_start.reset();
         s.metadata.period_end.reset();
       },
       {},
       {text_cell("B4", "0", "N/A to N/A")},
       {}},
      {"only an end date",
       [](StatementResult& s) { s.metadata.period_start.reset(); },
       {},
       {text_cell("B4", "0", "N/A to 2024-01-31")},
       {}},
      {"a stale stored reconciliation is not read",
       [](StatementResult& s) {
         // These stored values are wrong, and the expected cells show that the workbook recomputes
         // everything from the rows. Credits become 501.00, and the computed ending 1000.00 +
         // 501.00 - 250.01 = 1250.99 is 1.00 over 1249.99. Row 1's printed 1500.00 no longer
         // matches 1000.00 + 501.00 = 1501.00.
         s.reconciliation.total_credits_cents = 1;
         s.reconciliation.reconciled = false;
         s.reconciliation.status_message = "stale";
         s.transactions[0].amount_cents = 50100;  // edited after the stored check: now 1.00 over
       },
       {"<f>SUM(F2:F4)</f><v>501.00</v>"},
       {"<f>SUM(Transactions!F2:F4)</f><v>501.00</v>", "<f>B12-B13</f><v>1.00</v>", "<v>DISCREPANCY</v>",
        text_cell("C15", "0", "DISCREPANCY $1.00 \xC2\xB7 1 mismatched running-balance row(s) pinpointed for review.")},
       {}},
      {"totals agree but a printed running balance does not",
       [](StatementResult& s) { s.transactions[2].running_balance_cents = 125000; },
       {"<c r=\"H4\" s=\"2\"><v>1250.00</v></c>"},
       {"<f>B12-B13</f><v>0.00</v>", "<v>DISCREPANCY</v>", "<c r=\"B17\" s=\"0\"><v>1</v></c>",
        text_cell("B16", "0", "Present")},
       {}},
      {"no printed ending balance",
       [](StatementResult& s) { s.metadata.ending_balance_cents.reset(); },
       {},
       {"<c r=\"B13\" s=\"3\"><v>1249.99</v></c>", "<v>DISCREPANCY</v>", text_cell("B16", "0", "Missing"),
        text_cell("C15", "0",
                  "Statement beginning or ending balance missing \xE2\x80\x94 enter header balances to verify "
                  "reconciliation.")},
       {}},
      {"the most negative amount keeps its exact magnitude",
       [](StatementResult& s) {
         // One row holds the most negative int64. The debit cell prints its exact magnitude and
         // the net cell the signed value. Against an ending balance of 1249.99, the verdict is
         // DISCREPANCY.
         s.transactions.resize(1);
         s.transactions[0].amount_cents = std::numeric_limits<int64_t>::min();
         // The row has no printed balance to compare with the running sum.
         s.transactions[0].running_balance_cents.reset();
       },
       {"<c r=\"E2\" s=\"2\"><v>92233720368547758.08</v></c><c r=\"F2\" s=\"2\"><v>0.00</v></c>"
        "<c r=\"G2\" s=\"2\"><v>-92233720368547758.08</v></c>"},
       {"<v>DISCREPANCY</v>"},
       {}},
      {"a zero amount is a credit of 0.00",
       [](StatementResult& s) { s.transactions[1].amount_cents = 0; },
       {"<c r=\"E3\" s=\"2\"><v>0.00</v></c><c r=\"F3\" s=\"2\"><v>0.00</v></c><c r=\"G3\" s=\"2\"><v>0.00</v></c>"},
       {},
       {}},
      {"markup and control characters in texts",
       [](StatementResult& s) {
         // Cells use the escaper that also turns the apostrophe into &apos;, and the control
         // character is dropped.
         s.transactions[0].payee = "Tom & Jerry's <b>\x01";
         // The quotes in the bank name become &quot; in header cell B1.
         s.metadata.bank_name = "\"Q\" Bank";
       },
       {text_cell("B2", "0", "Tom &amp; Jerry&apos;s &lt;b&gt;")},
       {text_cell("B1", "1", "&quot;Q&quot; Bank")},
       {}},
  };
  for (const CellCase& c : cases) {
    // Every failure below carries the case name, and each case starts from a fresh three_rows.
    SCOPED_TRACE(c.name);
    StatementResult statement = three_rows();
    c.change(statement);
    const Workbook book = open_workbook(statement);
    for (const std::string& cell : c.in_sheet1) EXPECT_NE(book.sheet1.find(cell), std::string::npos) << cell;
    for (const std::string& cell : c.in_sheet2) EXPECT_NE(book.sheet2.find(cell), std::string::npos) << cell;
    for (const std::string& cell : c.not_in_sheet1) EXPECT_EQ(book.sheet1.find(cell), std::string::npos) << cell;
  }
}

// Writes workbooks and what our own reconciliation says about each into $QUORVEL_XLSX_OUT, for the package checks
// of scripts/test.d/xlsx.sh (zip tools, openpyxl, LibreOffice recalculation).
TEST(XlsxOutsideReaders, WritesWorkbooksIntoTheNamedDirectory) {
  // An unset or empty variable skips the test, so normal runs write nothing.
  const char* directory = std::getenv("QUORVEL_XLSX_OUT");
  if (directory == nullptr || *directory == '\0') GTEST_SKIP() << "QUORVEL_XLSX_OUT is not set";
  struct Sample {
    std::string name;
    std::function<void(StatementResult&)> change;
  };
  // totals-discrepancy prints 1207.50 against a computed 1249.99, a variance of 42.49.
  // running-balance-discrepancy prints 1510.00 where the sum is 1500.00.
  const std::vector<Sample> samples = {
      {"reconciled", [](StatementResult&) {}},
      {"totals-discrepancy", [](StatementResult& s) { s.metadata.ending_balance_cents = 120750; }},
      {"running-balance-discrepancy", [](StatementResult& s) { s.transactions[0].running_balance_cents = 151000; }},
      {"missing-ending-balance", [](StatementResult& s) { s.metadata.ending_balance_cents.reset(); }},
      {"empty",
       [](StatementResult& s) {
         s.transactions.clear();
         s.metadata.ending_balance_cents = 100000;
       }},
      {"many-rows",
       [](StatementResult& s) {
         s.transactions.clear();
         int64_t balance = 100000;
         for (int i = 0; i < 500; ++i) {
           // Every third row is a credit, and the magnitude 1 + (i * 7919) % 250000 stays between
           // 1 and 250000 cents, so i = 0 gives +1 and i = 1 gives -7920. Every fourth row prints
           // the true running sum, pages hold 40 rows each (1 through 13), and the ending balance
           // is the final sum.
           const int64_t cents = (i % 3 == 0 ? 1 : -1) * (1 + (i * 7919) % 250000);
           balance += cents;
           s.transactions.push_back(row("2024-01-" + std::to_string(10 + i % 20), "Payee " + std::to_string(i), cents,
                                        i % 4 == 0 ? std::optional<int64_t>(balance) : std::nullopt, 1 + i / 40,
                                        "QV" + std::to_string(i)));
         }
         s.metadata.ending_balance_cents = balance;
       }},
  };
  // Writes one tab-separated line per workbook: the sample name, the verdict from
  // reconcile_transactions on the same changed statement, and the row count.
  std::ofstream index(std::string(directory) + "/expected.tsv", std::ios::binary);
  for (const Sample& sample : samples) {
    StatementResult statement = three_rows();
    sample.change(statement);
    const Result<ExportBinaryResult> result = export_xlsx(statement);
    ASSERT_TRUE(result.ok()) << result.error();
    std::ofstream file(std::string(directory) + "/" + sample.name + ".xlsx", std::ios::binary);
    // ofstream::write takes a char pointer and a signed streamsize, which is why both casts are
    // needed.
    file.write(reinterpret_cast<const char*>(result->bytes.data()), static_cast<std::streamsize>(result->bytes.size()));
    ASSERT_TRUE(file.good());
    const types::ReconciliationSummary r =
        reconcile::reconcile_transactions(statement.metadata, statement.transactions);
    index << sample.name << '\t' << (r.reconciled ? "RECONCILED" : "DISCREPANCY") << '\t'
          << statement.transactions.size() << '\n';
  }
  // A failed write to the index fails the test even after every workbook has been written.
  ASSERT_TRUE(index.good());
}

}  // namespace
}  // namespace quorvel::exporter
