// The text writers against hand-written expected files, and their edge cases row by row.
#include "export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::exporter {
namespace {

using types::StatementResult;
using types::Transaction;

// Builds a row with its direction taken from the sign of the amount by
// types::direction_for_amount, so a test sets amount and direction together and cannot leave them
// disagreeing.
Transaction make_transaction(std::string date, std::string payee, std::string description, int64_t amount_cents,
                             std::string fitid) {
  Transaction t;
  t.date = std::move(date);
  t.payee = std::move(payee);
  t.description = std::move(description);
  t.amount_cents = amount_cents;
  t.direction = types::direction_for_amount(amount_cents);
  t.fitid = std::move(fitid);
  return t;
}

// Credits, debits, a check, a zero amount, an unreadable date, non-ASCII text, markup and CSV specials,
// a tab in a reference and a control character in a description.
StatementResult golden_statement() {
  // The balances chain through every row: 100000 + 250000 = 350000, minus 123456 = 226544, minus
  // 4599 = 221945, plus 0 stays 221945, plus 10000 = 231945, which is the ending balance set on
  // the reconciliation below.
  StatementResult s;
  // The non-ASCII letter in this name is what the expected file names check: each writer turns it
  // into a hyphen, giving "Chase-Business-M-rz".
  s.metadata.file_name = "Chase Business März.pdf";
  s.metadata.bank_profile = types::BankProfile::chase;
  s.metadata.bank_name = "Chase Business";
  s.metadata.account_label = "Business Checking";
  s.metadata.account_last4 = "1234";
  s.metadata.currency = "USD";
  s.metadata.period_start = "2024-01-01";
  s.metadata.period_end = "2024-01-31";
  s.metadata.beginning_balance_cents = 100000;
  s.metadata.page_count = 3;

  Transaction t1 = make_transaction("2024-01-03", "Acme Payroll", "ACH DEPOSIT ACME PAYROLL", 250000,
                                    "QV3F2A9C1B7D4E8F6A0B12");
  t1.section = "Deposits and Additions";
  t1.reference = "PPD 998877";
  t1.running_balance_cents = 350000;
  t1.page = 1;

  Transaction t2 = make_transaction("2024-01-05", "Check 1043", "CHECK 1043", -123456, "QV8E1D2C3B4A5968778899");
  t2.section = "Checks Paid";
  t2.check_number = "1043";
  t2.running_balance_cents = 226544;
  t2.page = 1;

  Transaction t3 = make_transaction("2024-01-09", "Café Müller & Söhne", "Lunch \"team\", <Q1> plan\nTom's", -4599,
                                    "QVA1B2C3D4E5F6A7B8C9D0");
  t3.section = "Card Purchases";
  t3.reference = "REF\tA1";
  t3.running_balance_cents = 221945;
  t3.page = 2;

  // An empty payee, a zero amount and a control byte in the description exercise the writers'
  // empty-field and escaping paths.
  Transaction t4 = make_transaction("2024-01-15", "", "Service fee\x07 waived", 0, "QV0F1E2D3C4B5A69788796");
  t4.section = "Fees";
  t4.running_balance_cents = 221945;
  t4.page = 2;

  // The unreadable date, the missing running balance and the comma in source_file test how each
  // writer copes with a row it cannot fully format.
  Transaction t5 = make_transaction("Jan ?? 2024", "Wire from Globex Corporation International Ltd", "WIRE IN",
                                    10000, "QV5566778899AABBCCDDEE");
  t5.section = "Deposits and Additions";
  t5.source_file = "globex, inc.pdf";
  t5.page = 3;

  s.transactions = {t1, t2, t3, t4, t5};
  // Ids are set after the rows are copied into the statement: index 0 gives "tx-0001" and index 4
  // gives "tx-0005".
  for (size_t i = 0; i < s.transactions.size(); ++i) s.transactions[i].id = "tx-000" + std::to_string(i + 1);
  s.reconciliation.beginning_balance_cents = 100000;
  s.reconciliation.statement_ending_balance_cents = 231945;
  s.reconciliation.computed_ending_balance_cents = 231945;
  return s;
}

std::string read_golden(const std::string& name) {
  // The file is opened in binary mode so that CR LF line endings are compared byte for byte.
  // EXPECT rather than ASSERT is used because gtest's ASSERT needs a void function; on failure the
  // empty string returned also fails the content check.
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/core/tests/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open golden file " << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One row of the writer table: the expected file, the writer to call, and the file name and MIME
// type it must report.
struct Writer {
  const char* golden;
  ExportTextResult (*write)(const StatementResult&);
  const char* filename;
  const char* mime_type;
};

const Writer kWriters[] = {
    {"statement.qbo", export_qbo, "Chase-Business-M-rz.qbo", "application/vnd.intu.qbo"},
    {"statement.iif", export_iif, "Chase-Business-M-rz.iif", "text/plain;charset=utf-8"},
    {"statement.csv", export_standard_csv, "Chase-Business-M-rz.csv", "text/csv;charset=utf-8"},
    {"statement-xero.csv", export_xero_csv, "Chase-Business-M-rz-xero.csv", "text/csv;charset=utf-8"},
};

TEST(ExportGolden, EachWriterMatchesItsExpectedFile) {
  const StatementResult statement = golden_statement();
  for (const Writer& writer : kWriters) {
    const ExportTextResult result = writer.write(statement);
    // The golden file name is streamed as the failure message, so a mismatch shows which writer
    // differs.
    EXPECT_EQ(result.content, read_golden(writer.golden)) << writer.golden;
    EXPECT_EQ(result.filename, writer.filename);
    EXPECT_EQ(result.mime_type, writer.mime_type);
    EXPECT_EQ(result.exported_count, 5u);
    EXPECT_EQ(result.total_count, 5u);
  }
  // Writers take the statement by const reference; comparing against a fresh copy shows that none
  // of them altered it.
  EXPECT_EQ(statement, golden_statement()) << "a writer changed the statement";
}

// Writes the golden statement's files into $QUORVEL_EXPORT_DIR for the outside readers of
// scripts/test.d/writers.sh (ofxdump, ofxparse, xmllint, Python's csv module).
TEST(ExportGolden, WritesFilesForOutsideReaders) {
  const char* directory = std::getenv("QUORVEL_EXPORT_DIR");
  // GTEST_SKIP returns from the test, so nothing is written when the directory is not given.
  if (directory == nullptr) GTEST_SKIP() << "QUORVEL_EXPORT_DIR is not set";
  const StatementResult statement = golden_statement();
  for (const Writer& writer : kWriters) {
    const ExportTextResult result = writer.write(statement);
    // Binary mode stops the stream from translating line endings, so the files on disk match
    // result.content exactly.
    std::ofstream out(std::string(directory) + "/" + result.filename, std::ios::binary);
    out << result.content;
    ASSERT_TRUE(out.good()) << result.filename;
  }
}

TEST(ExportWriters, EmptyStatementGivesOnlyTheFixedParts) {
  // Metadata strings are set to empty explicitly, so every writer must handle blank account, bank
  // and file names.
  StatementResult empty;
  empty.metadata.file_name = "";
  empty.metadata.account_last4 = "";
  empty.metadata.bank_name = "";
  const std::string qbo = export_qbo(empty).content;
  EXPECT_NE(qbo.find("          <DTEND>20261231120000</DTEND>\n        </BANKTRANLIST>\n"), std::string::npos);
  // "STMTTRN>" matches both the opening and the closing tag, so this proves that no transaction
  // element is written at all.
  EXPECT_EQ(qbo.find("STMTTRN>"), std::string::npos);
  EXPECT_EQ(export_iif(empty).content,
            "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
            "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
            "!ENDTRNS\r\n");
  // The BOM literal is split from "Date" because a hex escape keeps reading hex digits, and 'D' is
  // one; one string would run the escape into the header.
  EXPECT_EQ(export_standard_csv(empty).content,
            "\xEF\xBB\xBF" "Date,Payee,Description,Section,Type,Debit,Credit,Amount,Running Balance,Check Number,"
            "Reference,FITID,Page,Source File\r\n");
  EXPECT_EQ(export_xero_csv(empty).content, "*Date,*Amount,Payee,Description,Reference,Check Number\r\n");
  for (const Writer& writer : kWriters) {
    const ExportTextResult result = writer.write(empty);
    EXPECT_EQ(result.exported_count, 0u);
    EXPECT_EQ(result.total_count, 0u);
    // With an empty file_name, every writer's file name must still begin with "statement".
    EXPECT_TRUE(result.filename.starts_with("statement")) << result.filename;
  }
}

}  // namespace
}  // namespace quorvel::exporter
