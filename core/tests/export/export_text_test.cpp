// The text writers against hand-written expected files, and their edge cases row by row.
#include "export/export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::exporter {
namespace {

using types::StatementResult;
using types::Transaction;

// Sets only date, payee, description, amount, direction and FITID. Section, reference, check
// number, running balance, page and source file keep their defaults, so each test fills just the
// extra fields its case needs.
Transaction make_transaction(std::string date, std::string payee, std::string description, int64_t amount_cents,
                             std::string fitid) {
  Transaction t;
  t.date = std::move(date);
  t.payee = std::move(payee);
  t.description = std::move(description);
  t.amount_cents = amount_cents;
  // The direction comes from the amount, so it agrees with the sign.
  // ExportCsv.SignDecidesTypeDebitAndCredit later overwrites it to show that the CSV writers read
  // the sign and ignore this field.
  t.direction = types::direction_for_amount(amount_cents);
  t.fitid = std::move(fitid);
  return t;
}

// Credits, debits, a check, a zero amount, an unreadable date, non-ASCII text, markup and CSV specials,
// a tab in a reference and a control character in a description.
StatementResult golden_statement() {
  // Every value here is fixed in the four golden files that EachWriterMatchesItsExpectedFile
  // compares byte for byte. Changing any field, row order or text means those expected files must
  // change with it.
  StatementResult s;
  // This name gives the stem used in all four expected filenames. The space becomes '-', the
  // two-byte 'ä' becomes a single '-', and the exact '.pdf' suffix comes off, which leaves
  // Chase-Business-M-rz.
  s.metadata.file_name = "Chase Business März.pdf";
  s.metadata.bank_profile = types::BankProfile::chase;
  s.metadata.bank_name = "Chase Business";
  s.metadata.account_label = "Business Checking";
  s.metadata.account_last4 = "1234";
  s.metadata.currency = "USD";
  s.metadata.period_start = "2024-01-01";
  s.metadata.period_end = "2024-01-31";
  // Balances are in cents, so 100000 is $1,000.00. Each printed running balance below is the
  // previous one plus the row's amount: 100000 + 250000 = 350000, then 350000 - 123456 = 226544,
  // then 226544 - 4599 = 221945, and the zero fee leaves 221945.
  s.metadata.beginning_balance_cents = 100000;
  s.metadata.page_count = 3;

  Transaction t1 = make_transaction("2024-01-03", "Acme Payroll", "ACH DEPOSIT ACME PAYROLL", 250000,
                                    "QV3F2A9C1B7D4E8F6A0B12");
  t1.section = "Deposits and Additions";
  t1.reference = "PPD 998877";
  t1.running_balance_cents = 350000;
  t1.page = 1;

  // A check number makes QBO write TRNTYPE CHECK with a CHECKNUM element. IIF puts the number in
  // DOCNUM ahead of any reference.
  Transaction t2 = make_transaction("2024-01-05", "Check 1043", "CHECK 1043", -123456, "QV8E1D2C3B4A5968778899");
  t2.section = "Checks Paid";
  t2.check_number = "1043";
  t2.running_balance_cents = 226544;
  t2.page = 1;

  // This one row exercises every escaper. The payee has non-ASCII letters and '&'. The description
  // has a double quote, a comma, angle brackets, a line feed and an apostrophe, which CSV must
  // quote, XML must escape, and QBO and IIF must turn into blanks.
  Transaction t3 = make_transaction("2024-01-09", "Café Müller & Söhne", "Lunch \"team\", <Q1> plan\nTom's", -4599,
                                    "QVA1B2C3D4E5F6A7B8C9D0");
  t3.section = "Card Purchases";
  // IIF blanks a tab inside a reference, because there it would shift the columns. CSV keeps the
  // tab, since only a comma, quote or line break forces quoting and only a leading tab is guarded.
  t3.reference = "REF\tA1";
  t3.running_balance_cents = 221945;
  t3.page = 2;

  // Zero counts as a credit. The BEL control character is dropped from XML text, and the empty
  // payee leaves the QBO NAME element out.
  Transaction t4 = make_transaction("2024-01-15", "", "Service fee\x07 waived", 0, "QV0F1E2D3C4B5A69788796");
  t4.section = "Fees";
  t4.running_balance_cents = 221945;
  t4.page = 2;

  // No writer can parse this date: QBO posts it on the period's last day and IIF copies it
  // unchanged. The 46-character payee is cut to 32 characters in QBO, and the missing running
  // balance leaves that CSV cell empty.
  Transaction t5 = make_transaction("Jan ?? 2024", "Wire from Globex Corporation International Ltd", "WIRE IN",
                                    10000, "QV5566778899AABBCCDDEE");
  t5.section = "Deposits and Additions";
  // The comma in this name forces the standard CSV to quote the cell.
  t5.source_file = "globex, inc.pdf";
  t5.page = 3;

  s.transactions = {t1, t2, t3, t4, t5};
  for (size_t i = 0; i < s.transactions.size(); ++i) s.transactions[i].id = "tx-000" + std::to_string(i + 1);
  // The stored totals agree with the rows: 100000 + 250000 - 123456 - 4599 + 0 + 10000 = 231945.
  s.reconciliation.beginning_balance_cents = 100000;
  s.reconciliation.statement_ending_balance_cents = 231945;
  s.reconciliation.computed_ending_balance_cents = 231945;
  return s;
}

// Reads in binary mode so the CR LF line ends in the IIF and CSV goldens reach the comparison
// unchanged. If the file cannot be opened, the EXPECT records a failure and an empty string comes
// back, so the caller's comparison fails as well.
std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/core/tests/export/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open golden file " << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Declared here because WritesFilesForOutsideReaders uses it before its definition further down.
StatementResult one_transaction_statement(const Transaction& transaction);

// Each row names an expected file, the writer that produces it, and the filename and MIME type its
// result must carry. The golden, outside-reader and empty-statement tests all loop over this
// table.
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
    EXPECT_EQ(result.content, read_golden(writer.golden)) << writer.golden;
    EXPECT_EQ(result.filename, writer.filename);
    EXPECT_EQ(result.mime_type, writer.mime_type);
    EXPECT_EQ(result.exported_count, 5u);
    EXPECT_EQ(result.total_count, 5u);
  }
  // A freshly built statement is the reference, which shows that no writer changed its input.
  EXPECT_EQ(statement, golden_statement()) << "a writer changed the statement";
}

// Writes the golden statement's files into $QUORVEL_EXPORT_DIR for the outside readers of
// scripts/test.d/writers.sh (ofxdump, ofxparse, xmllint, Python's csv module).
TEST(ExportGolden, WritesFilesForOutsideReaders) {
  const char* directory = std::getenv("QUORVEL_EXPORT_DIR");
  if (directory == nullptr) GTEST_SKIP() << "QUORVEL_EXPORT_DIR is not set";
  const StatementResult statement = golden_statement();
  for (const Writer& writer : kWriters) {
    const ExportTextResult result = writer.write(statement);
    std::ofstream out(std::string(directory) + "/" + result.filename, std::ios::binary);
    out << result.content;
    ASSERT_TRUE(out.good()) << result.filename;
  }
  // Every byte value in every text the QBO carries, for the well-formedness check.
  std::string every_byte;
  // The string holds all 256 byte values, including NUL, the C0 controls and bytes that are not
  // valid UTF-8. The QBO escaper must drop or replace each of them and still produce well-formed
  // XML.
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  every_byte += "\xEF\xBF\xBE\xEF\xBF\xBF";  // U+FFFE, U+FFFF
  // One string fills date, payee, description and FITID. The date cannot be read, so it falls back
  // to the period end, and -1 makes the row a debit.
  Transaction hostile = make_transaction(every_byte, every_byte, every_byte, -1, every_byte);
  hostile.check_number = every_byte;
  StatementResult statement_of_bytes = one_transaction_statement(hostile);
  // These two fields end up in the header's CURDEF and ACCTID elements, so the header text is
  // tested as well.
  statement_of_bytes.metadata.currency = every_byte;
  statement_of_bytes.metadata.account_last4 = every_byte;
  std::ofstream out(std::string(directory) + "/every-byte.qbo", std::ios::binary);
  out << export_qbo(statement_of_bytes).content;
  ASSERT_TRUE(out.good());
  // Text cells that begin like formulas, for the CSV readers.
  Transaction formulas = make_transaction("2024-03-05", "=1+1", "+SUM(1,2)", -150, "QVF");
  formulas.section = "-Fees";
  formulas.check_number = "\t1043";
  formulas.reference = "@ref\r\nline";
  formulas.source_file = "=x.pdf";
  const StatementResult statement_of_formulas = one_transaction_statement(formulas);
  std::ofstream standard(std::string(directory) + "/formula-cells.csv", std::ios::binary);
  standard << export_standard_csv(statement_of_formulas).content;
  std::ofstream xero(std::string(directory) + "/formula-cells-xero.csv", std::ios::binary);
  xero << export_xero_csv(statement_of_formulas).content;
  ASSERT_TRUE(standard.good() && xero.good());
}

// An empty file name falls back to the 'statement' stem. With no rows, each writer emits only its
// fixed frame.
TEST(ExportWriters, EmptyStatementGivesOnlyTheFixedParts) {
  StatementResult empty;
  empty.metadata.file_name = "";
  empty.metadata.account_last4 = "";
  empty.metadata.bank_name = "";
  const std::string qbo = export_qbo(empty).content;
  // With no period set, DTEND takes its fixed fallback and BANKTRANLIST closes right after it.
  EXPECT_NE(qbo.find("          <DTEND>20261231120000</DTEND>\n        </BANKTRANLIST>\n"), std::string::npos);
  // The search text 'STMTTRN>' matches both the opening and the closing tag, so neither may
  // appear.
  EXPECT_EQ(qbo.find("STMTTRN>"), std::string::npos);
  EXPECT_EQ(export_iif(empty).content,
            "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
            "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
            "!ENDTRNS\r\n");
  // The standard CSV begins with the UTF-8 byte order mark and has 14 header columns. The Xero CSV
  // below has no mark and 6 columns.
  EXPECT_EQ(export_standard_csv(empty).content,
            "\xEF\xBB\xBF" "Date,Payee,Description,Section,Type,Debit,Credit,Amount,Running Balance,Check Number,"
            "Reference,FITID,Page,Source File\r\n");
  EXPECT_EQ(export_xero_csv(empty).content, "*Date,*Amount,Payee,Description,Reference,Check Number\r\n");
  for (const Writer& writer : kWriters) {
    const ExportTextResult result = writer.write(empty);
    EXPECT_EQ(result.exported_count, 0u);
    EXPECT_EQ(result.total_count, 0u);
    EXPECT_TRUE(result.filename.starts_with("statement")) << result.filename;
  }
}

// The bank name and last four digits give the IIF account 'First Bank (9876)'. The period end is
// the date an unreadable date falls back to in QBO. Currency and balances stay unset.
StatementResult one_transaction_statement(const Transaction& transaction) {
  StatementResult s;
  s.metadata.file_name = "one.pdf";
  s.metadata.bank_name = "First Bank";
  s.metadata.account_last4 = "9876";
  s.metadata.period_start = "2024-03-01";
  s.metadata.period_end = "2024-03-31";
  s.transactions = {transaction};
  return s;
}

// The text from the transaction's "<STMTTRN>" line through its "</STMTTRN>" line.
std::string qbo_block(const StatementResult& statement) {
  const std::string content = export_qbo(statement).content;
  // The 10-space indent anchors the search to the transaction element, and only the first block is
  // taken. On failure the whole file is returned inside a message, so the failing EXPECT_EQ prints
  // it.
  const size_t begin = content.find("          <STMTTRN>\n");
  const std::string close = "          </STMTTRN>\n";
  const size_t end = content.find(close);
  if (begin == std::string::npos || end == std::string::npos) return "no transaction block in:\n" + content;
  return content.substr(begin, end + close.size() - begin);
}

// Rebuilds the writer's layout: the outer tags at 10 spaces, the inner elements at 12, and every
// line ending in a single line feed.
std::string block(const std::vector<std::string>& inner_lines) {
  std::string out = "          <STMTTRN>\n";
  for (const std::string& line : inner_lines) out += "            " + line + "\n";
  return out + "          </STMTTRN>\n";
}

TEST(ExportQbo, TransactionBlocks) {
  struct Case {
    const char* what;
    Transaction transaction;
    std::string expected;
  };
  // The transaction is taken by value, so debit stays unchanged for the cases after this one.
  auto with_check = [](Transaction t, std::string check) {
    t.check_number = std::move(check);
    return t;
  };
  const Transaction debit = make_transaction("2024-01-05", "Acme", "Supplies", -123456, "QV1");
  const std::string forty_characters(40, 'x');
  // 40 'é' are 80 bytes. Cutting to 32 characters keeps 64 bytes, whereas a byte cut would keep
  // only 16 characters.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "é";
  std::string accented_cut;
  for (int i = 0; i < 32; ++i) accented_cut += "é";
  // The element order is fixed: TRNTYPE, DTPOSTED, TRNAMT, FITID, then CHECKNUM, NAME and MEMO
  // when present. Any check number, even an empty one, gives CHECK; otherwise negative gives DEBIT
  // and zero or positive gives CREDIT. Cuts happen before escaping: 31 'a' plus '&' is 32
  // characters, kept whole and then escaped. The 256-character memo loses its last character to
  // fit 255, so '<' stays and '>' is gone.
  const Case cases[] = {
      {"check", with_check(debit, "1043"),
       block({"<TRNTYPE>CHECK</TRNTYPE>", "<DTPOSTED>20240105120000</DTPOSTED>", "<TRNAMT>-1234.56</TRNAMT>",
              "<FITID>QV1</FITID>", "<CHECKNUM>1043</CHECKNUM>", "<NAME>Acme</NAME>", "<MEMO>Supplies</MEMO>"})},
      {"debit", debit,
       block({"<TRNTYPE>DEBIT</TRNTYPE>", "<DTPOSTED>20240105120000</DTPOSTED>", "<TRNAMT>-1234.56</TRNAMT>",
              "<FITID>QV1</FITID>", "<NAME>Acme</NAME>", "<MEMO>Supplies</MEMO>"})},
      {"zero is a credit", make_transaction("2024-03-02", "Bank", "Fee waived", 0, "QV2"),
       block({"<TRNTYPE>CREDIT</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>0.00</TRNAMT>",
              "<FITID>QV2</FITID>", "<NAME>Bank</NAME>", "<MEMO>Fee waived</MEMO>"})},
      {"a positive check keeps its sign",
       with_check(make_transaction("2024-03-02", "Refund", "Returned check", 5000, "QV3"), "77"),
       block({"<TRNTYPE>CHECK</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>50.00</TRNAMT>",
              "<FITID>QV3</FITID>", "<CHECKNUM>77</CHECKNUM>", "<NAME>Refund</NAME>", "<MEMO>Returned check</MEMO>"})},
      {"an empty check number still makes a check, with no empty CHECKNUM", with_check(debit, ""),
       block({"<TRNTYPE>CHECK</TRNTYPE>", "<DTPOSTED>20240105120000</DTPOSTED>", "<TRNAMT>-1234.56</TRNAMT>",
              "<FITID>QV1</FITID>", "<NAME>Acme</NAME>", "<MEMO>Supplies</MEMO>"})},
      {"names are cut to 32 characters", make_transaction("2024-03-02", forty_characters, "m", 1, "QV4"),
       block({"<TRNTYPE>CREDIT</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>0.01</TRNAMT>",
              "<FITID>QV4</FITID>", "<NAME>" + std::string(32, 'x') + "</NAME>", "<MEMO>m</MEMO>"})},
      {"the cut counts characters, not bytes", make_transaction("2024-03-02", accented, "m", 1, "QV5"),
       block({"<TRNTYPE>CREDIT</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>0.01</TRNAMT>",
              "<FITID>QV5</FITID>", "<NAME>" + accented_cut + "</NAME>", "<MEMO>m</MEMO>"})},
      {"the cut comes before escaping",
       make_transaction("2024-03-02", std::string(31, 'a') + "&", std::string(254, 'b') + "<>", 1, "QV&6"),
       block({"<TRNTYPE>CREDIT</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>0.01</TRNAMT>",
              "<FITID>QV&amp;6</FITID>", "<NAME>" + std::string(31, 'a') + "&amp;</NAME>",
              "<MEMO>" + std::string(254, 'b') + "&lt;</MEMO>"})},
      {"empty and control-only texts leave NAME and MEMO out",
       make_transaction("2024-03-02", "", std::string("\x01\x02", 2), -1, "QV7"),
       block({"<TRNTYPE>DEBIT</TRNTYPE>", "<DTPOSTED>20240302120000</DTPOSTED>", "<TRNAMT>-0.01</TRNAMT>",
              "<FITID>QV7</FITID>"})},
      {"an unreadable date posts on the period's last day", make_transaction("Mar 99 2024", "p", "d", -1, "QV8"),
       block({"<TRNTYPE>DEBIT</TRNTYPE>", "<DTPOSTED>20240331120000</DTPOSTED>", "<TRNAMT>-0.01</TRNAMT>",
              "<FITID>QV8</FITID>", "<NAME>p</NAME>", "<MEMO>d</MEMO>"})},
  };
  for (const Case& c : cases) EXPECT_EQ(qbo_block(one_transaction_statement(c.transaction)), c.expected) << c.what;
}

// Each element stays on one line: every CR, LF or CR LF in a text becomes one blank.
TEST(ExportQbo, LineBreaksInTextsBecomeBlanks) {
  struct Case {
    const char* what;
    std::string text;
    std::string written;
  };
  // As a worked case, two CR LF pairs, then 'a', then an LF give two blanks, 'a' and a trailing
  // blank.
  const Case cases[] = {
      {"LF", "Office\nsupplies", "Office supplies"},
      {"CR LF", "Office\r\nsupplies", "Office supplies"},
      {"CR", "Office\rsupplies", "Office supplies"},
      {"LF CR is two breaks", "a\n\rb", "a  b"},
      {"every break on its own", "\r\n\r\na\n", "  a "},
      {"other controls as before", "a\tb\x01" "c", "a\tbc"},
  };
  for (const Case& c : cases) {
    // The same text goes into all six free-text elements that the loop below checks.
    Transaction t = make_transaction("2024-03-02", c.text, c.text, 1, c.text);
    t.check_number = c.text;
    StatementResult s = one_transaction_statement(t);
    s.metadata.currency = c.text;
    s.metadata.account_last4 = c.text;
    const std::string content = export_qbo(s).content;
    // No CR survives anywhere, so the QBO file ends its lines with LF alone.
    EXPECT_EQ(content.find('\r'), std::string::npos) << c.what;
    for (const char* tag : {"FITID", "CHECKNUM", "NAME", "MEMO", "CURDEF", "ACCTID"}) {
      const std::string element = "<" + std::string(tag) + ">" + c.written + "</" + tag + ">\n";
      EXPECT_NE(content.find(element), std::string::npos) << c.what << ": " << tag << "\n" << content;
    }
  }
  // The blank counts as one character of the 32 a name may hold.
  const std::string name = std::string(30, 'x') + "\r\nyz";
  const std::string content = export_qbo(one_transaction_statement(make_transaction("2024-03-02", name, "m", 1, "Q")))
                                  .content;
  EXPECT_NE(content.find("<NAME>" + std::string(30, 'x') + " y</NAME>\n"), std::string::npos) << content;
}

TEST(ExportQbo, StatementHeaderValues) {
  struct Case {
    const char* what;
    std::string account_label;
    std::optional<std::string> period_start;
    std::optional<std::string> period_end;
    int64_t ending_balance_cents;
    std::vector<std::string> expected_lines;
  };
  // ACCTTYPE is SAVINGS when the label says savings, even in capitals, and CHECKING otherwise,
  // including for a credit card label or an empty one. DTSERVER and DTASOF follow the period end.
  // An unreadable start falls back on its own while a readable end is still used. BALAMT prints
  // signed cents, so -5 shows as -0.05.
  const Case cases[] = {
      {"capitals still say savings", "BUSINESS SAVINGS ACCOUNT", "2024-01-01", "2024-01-31", 500,
       {"          <ACCTTYPE>SAVINGS</ACCTTYPE>\n", "      <DTSERVER>20240131120000</DTSERVER>\n",
        "          <DTSTART>20240101120000</DTSTART>\n", "          <DTEND>20240131120000</DTEND>\n",
        "          <DTASOF>20240131120000</DTASOF>\n", "          <BALAMT>5.00</BALAMT>\n"}},
      {"no period", "Credit Card", std::nullopt, std::nullopt, -5,
       {"          <ACCTTYPE>CHECKING</ACCTTYPE>\n", "      <DTSERVER>20261231120000</DTSERVER>\n",
        "          <DTSTART>20260101120000</DTSTART>\n", "          <DTEND>20261231120000</DTEND>\n",
        "          <DTASOF>20261231120000</DTASOF>\n", "          <BALAMT>-0.05</BALAMT>\n"}},
      {"an unreadable start alone falls back", "", "sometime", "2024-02-29", 0,
       {"          <ACCTTYPE>CHECKING</ACCTTYPE>\n", "          <DTSTART>20260101120000</DTSTART>\n",
        "          <DTEND>20240229120000</DTEND>\n", "          <BALAMT>0.00</BALAMT>\n"}},
  };
  for (const Case& c : cases) {
    StatementResult s;
    s.metadata.account_label = c.account_label;
    s.metadata.period_start = c.period_start;
    s.metadata.period_end = c.period_end;
    s.metadata.ending_balance_cents = 999999;  // the stored reconciliation value is what the file shows
    s.reconciliation.statement_ending_balance_cents = c.ending_balance_cents;
    const std::string content = export_qbo(s).content;
    for (const std::string& line : c.expected_lines) {
      EXPECT_NE(content.find(line), std::string::npos) << c.what << ": " << line;
    }
  }
}

TEST(ExportQbo, HeaderTextsAreEscaped) {
  StatementResult s;
  s.metadata.currency = "U&D";
  s.metadata.account_last4 = "<12>";
  const std::string content = export_qbo(s).content;
  EXPECT_NE(content.find("        <CURDEF>U&amp;D</CURDEF>\n"), std::string::npos);
  EXPECT_NE(content.find("          <ACCTID>&lt;12&gt;</ACCTID>\n"), std::string::npos);
}

// The TRNS and SPL lines of the only transaction (without the trailing CR LF), after checking the file's frame.
std::pair<std::string, std::string> iif_pair(const StatementResult& statement) {
  const std::string content = export_iif(statement).content;
  // Including the CR LF in the search finds TRNS and SPL only at line starts, so the '!TRNS' and
  // '!SPL' header lines never match.
  const size_t trns = content.find("\r\nTRNS\t");
  const size_t spl = content.find("\r\nSPL\t");
  if (trns == std::string::npos || spl == std::string::npos) return {"missing", content};
  const size_t spl_end = content.find("\r\n", spl + 2);
  // After the SPL line, only the ENDTRNS line may follow.
  EXPECT_EQ(content.substr(spl_end), "\r\nENDTRNS\r\n");
  // The + 2 skips each leading CR LF. The TRNS slice stops at the CR LF before SPL, so neither
  // line keeps its line end.
  return {content.substr(trns + 2, spl - trns - 2), content.substr(spl + 2, spl_end - spl - 2)};
}

TEST(ExportIif, TransactionPairs) {
  struct Case {
    const char* what;
    Transaction transaction;
    std::string trns;
    std::string spl;
  };
  // A debit is written as CHECK and a non-negative amount as DEPOSIT. The SPL line repeats TRNS
  // with the amount negated and an uncategorized expense or income account. DOCNUM takes the check
  // number, else the reference, else the FITID, and readable dates become month/day/year.
  Transaction supplies = make_transaction("2024-03-09", "Acme", "Office\nsupplies", -2500, "QV1");
  supplies.reference = "ABC123";
  Transaction both = make_transaction("2024-03-10", "Acme", "m", 100, "QV2");
  both.reference = "R9";
  both.check_number = "1043";
  // Tabs, CR and LF each become one blank and the ends are trimmed. So 'a', CR LF, 'b' gives 'a',
  // two blanks, 'b', unlike QBO, where CR LF counts as one blank.
  Transaction broken_fields = make_transaction("Mar\t9\r\n", "\tAc\tme ", "a\r\nb", -1, "QV3");
  broken_fields.check_number = "10\t43\n";
  const Case cases[] = {
      {"debit with a reference and a line break",
       supplies,
       "TRNS\t1\tCHECK\t03/09/2024\tFirst Bank (9876)\tAcme\t\t-25.00\tABC123\tOffice supplies\tY",
       "SPL\t1\tCHECK\t03/09/2024\tUncategorized Expense\tAcme\t\t25.00\tABC123\tOffice supplies\tY"},
      {"zero deposit",
       make_transaction("2024-03-01", "", "", 0, "QV0"),
       "TRNS\t1\tDEPOSIT\t03/01/2024\tFirst Bank (9876)\t\t\t0.00\tQV0\t\tY",
       "SPL\t1\tDEPOSIT\t03/01/2024\tUncategorized Income\t\t\t0.00\tQV0\t\tY"},
      {"a check number beats the reference",
       both,
       "TRNS\t1\tDEPOSIT\t03/10/2024\tFirst Bank (9876)\tAcme\t\t1.00\t1043\tm\tY",
       "SPL\t1\tDEPOSIT\t03/10/2024\tUncategorized Income\tAcme\t\t-1.00\t1043\tm\tY"},
      {"tabs and line breaks never shift a column",
       broken_fields,
       "TRNS\t1\tCHECK\tMar 9\tFirst Bank (9876)\tAc me\t\t-0.01\t10 43\ta  b\tY",
       "SPL\t1\tCHECK\tMar 9\tUncategorized Expense\tAc me\t\t0.01\t10 43\ta  b\tY"},
      {"an unreadable date is copied",
       make_transaction("03/32/2024", "p", "d", 1, "QV4"),
       "TRNS\t1\tDEPOSIT\t03/32/2024\tFirst Bank (9876)\tp\t\t0.01\tQV4\td\tY",
       "SPL\t1\tDEPOSIT\t03/32/2024\tUncategorized Income\tp\t\t-0.01\tQV4\td\tY"},
  };
  for (const Case& c : cases) {
    const auto [trns, spl] = iif_pair(one_transaction_statement(c.transaction));
    EXPECT_EQ(trns, c.trns) << c.what;
    EXPECT_EQ(spl, c.spl) << c.what;
  }
}

// The account is the bank name, ' (', the last four digits and ')', with no special case for empty
// values, so two empty fields give ' ()'. Tabs and line feeds in both fields are blanked or
// trimmed first.
TEST(ExportIif, BankAccountNameFromMetadata) {
  StatementResult s = one_transaction_statement(make_transaction("2024-03-01", "p", "d", 1, "QV"));
  s.metadata.bank_name = "";
  s.metadata.account_last4 = "";
  EXPECT_EQ(iif_pair(s).first, "TRNS\t1\tDEPOSIT\t03/01/2024\t ()\tp\t\t0.01\tQV\td\tY");
  s.metadata.bank_name = " Chase\tBusiness\n";
  s.metadata.account_last4 = "\t1234 ";
  EXPECT_EQ(iif_pair(s).first, "TRNS\t1\tDEPOSIT\t03/01/2024\tChase Business (1234)\tp\t\t0.01\tQV\td\tY");
}

// A negative amount puts its magnitude in Debit; zero and positive amounts put theirs in Credit.
// Amount keeps the sign, and an absent running balance leaves its cell empty. The most negative
// int64 still prints its exact magnitude.
TEST(ExportCsv, SignDecidesTypeDebitAndCredit) {
  struct Case {
    int64_t amount_cents;
    std::optional<int64_t> running_balance_cents;
    std::string standard_tail;  // from Type to Running Balance
    std::string xero_amount;
  };
  const Case cases[] = {
      {-123456, 50000, "DEBIT,1234.56,,-1234.56,500.00", "-1234.56"},
      {0, std::nullopt, "CREDIT,,0.00,0.00,", "0.00"},
      {7, -1, "CREDIT,,0.07,0.07,-0.01", "0.07"},
      {std::numeric_limits<int64_t>::min(), std::nullopt,
       "DEBIT,92233720368547758.08,,-92233720368547758.08,", "-92233720368547758.08"},
  };
  for (const Case& c : cases) {
    Transaction t = make_transaction("2024-03-01", "p", "d", c.amount_cents, "QV1");
    t.direction = types::TransactionDirection::credit;  // the sign alone decides, not the stored direction
    t.running_balance_cents = c.running_balance_cents;
    t.section = "s";
    const StatementResult s = one_transaction_statement(t);
    const std::string standard = export_standard_csv(s).content;
    // After the tail come an empty Check Number and Reference, the FITID, page 0 from the default
    // and an empty Source File.
    EXPECT_NE(standard.find("\r\n2024-03-01,p,d,s," + c.standard_tail + ",,,QV1,0,\r\n"), std::string::npos)
        << c.amount_cents << "\n" << standard;
    EXPECT_TRUE(export_xero_csv(s).content.ends_with("\r\n2024-03-01," + c.xero_amount + ",p,d,QV1,\r\n"))
        << c.amount_cents;
  }
}

// Text cells that would start a formula get an apostrophe in both files; the date and the amounts, which the
// writers format themselves, never do.
TEST(ExportCsv, FormulaStartsInTextCellsAreGuarded) {
  // '=cmd|...' gets an apostrophe but no quotes, since apostrophes and pipes do not force quoting.
  // '+SUM(1,2)' contains a comma, so it is guarded first and then quoted. The running balance -5
  // prints as -0.05 without a guard.
  Transaction t = make_transaction("-2024-03-01", "=cmd|' /C calc'!A0", "+SUM(1,2)", -150, "@fitid");
  t.section = "-Fees";
  t.check_number = "\t1043";
  t.reference = "\rREF";
  t.source_file = "=x.pdf";
  t.running_balance_cents = -5;
  const StatementResult s = one_transaction_statement(t);
  EXPECT_TRUE(export_standard_csv(s).content.ends_with(
      "\r\n-2024-03-01,'=cmd|' /C calc'!A0,\"'+SUM(1,2)\",'-Fees,DEBIT,1.50,,-1.50,-0.05,'\t1043,\"'\rREF\","
      "'@fitid,0,'=x.pdf\r\n"))
      << export_standard_csv(s).content;
  EXPECT_TRUE(export_xero_csv(s).content.ends_with(
      "\r\n-2024-03-01,-1.50,'=cmd|' /C calc'!A0,\"'+SUM(1,2)\",\"'\rREF\",'\t1043\r\n"))
      << export_xero_csv(s).content;
  // Without a reference the Xero file carries the FITID, guarded the same way.
  t.reference.reset();
  EXPECT_TRUE(export_xero_csv(one_transaction_statement(t)).content.ends_with(",'@fitid,'\t1043\r\n"));
}

}  // namespace
}  // namespace quorvel::exporter
