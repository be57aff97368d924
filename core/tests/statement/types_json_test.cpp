// Tests of the statement records' JSON form, their readers' rules and texts, and the debug texts.
#include "statement/types_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::types_json {
namespace {

using types::BankProfile;
using types::PageSpan;
using types::ReconciliationSummary;
using types::RowDiscrepancy;
using types::StatementResult;
using types::Transaction;
using types::TransactionDirection;

// Replaces the value of `key` in a flat compact object (values without commas), or removes the member when
// `value` is empty.
std::string with(std::string text, const std::string& key, const std::string& value) {
  // The marker holds the surrounding quotes and the colon, so looking up "id" matches only the
  // "id" member and never the tail of "fitid". The key must be present in `text`.
  const std::string marker = "\"" + key + "\":";
  const size_t start = text.find(marker);
  size_t end = start + marker.size();
  // A string value runs to its closing quote, searched from one byte past the opening quote. The
  // fixtures hold no escaped quotes, so the first quote found is the real end.
  if (text[end] == '"') {
    end = text.find('"', end + 1) + 1;
  } else {
    while (text[end] != ',' && text[end] != '}') ++end;
  }
  // A non-empty `value` replaces only the bytes after the colon and keeps the key. It may also
  // carry extra members: "false,\"amountCents\":-2500" turns the final `edited` into `edited`
  // followed by a second amountCents.
  if (!value.empty()) return text.replace(start + marker.size(), end - start - marker.size(), value);
  // A member followed by a comma is erased together with that comma, so the object stays well
  // formed.
  if (text[end] == ',') return text.erase(start, end + 1 - start);
  // The last member has no comma after it, so erasing starts at the comma before it (start - 1)
  // and stops before the closing brace. Removing "edited" from kTransaction leaves the text ending
  // in "sourceFile":null}.
  return text.erase(start - 1, end - start + 1);
}

// All 16 members are in declaration order, with null for the unset optionals. The object is one
// line, so the error columns below are byte positions in it. The column names the last byte of the
// offending token: in {"id":"tx-0001","page": the page value begins at column 24, so the ten-digit
// 4294967296 ends at column 33.
const std::string kTransaction =
    R"({"id":"tx-0001","page":1,"lineIndex":7,"date":"2024-01-05","rawDate":"01/05","payee":"ACME",)"
    R"("description":"ACME SUPPLY CO","section":"Transactions","checkNumber":null,"reference":null,)"
    R"("amountCents":-2500,"direction":"debit","runningBalanceCents":97500,"fitid":"QV00112233445566778899",)"
    R"("sourceFile":null,"edited":false})";

// Fields not set here must default to what kTransaction shows: null for checkNumber, reference and
// sourceFile, and false for edited. Otherwise the round trip below fails.
Transaction expected_transaction() {
  Transaction t;
  t.id = "tx-0001";
  t.page = 1;
  t.line_index = 7;
  t.date = "2024-01-05";
  t.raw_date = "01/05";
  t.payee = "ACME";
  t.description = "ACME SUPPLY CO";
  t.section = "Transactions";
  t.amount_cents = -2500;
  t.direction = TransactionDirection::debit;
  t.running_balance_cents = 97500;
  t.fitid = "QV00112233445566778899";
  return t;
}

// The check runs both ways: the writer must produce exactly kTransaction, and reading it back must
// give an equal record.
TEST(TypesJsonTest, TransactionWriterUsesDeclarationOrderAndNulls) {
  EXPECT_EQ(transaction_json(expected_transaction()), kTransaction);
  const Result<Transaction> read = parse_transaction(kTransaction);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, expected_transaction());
}

// Each input is kTransaction altered by `with`. The reader skips unknown members, even nested ones
// with a brace inside a string. It accepts the direction either as a bare name or as an object
// with a single key and a null value. It rejects a duplicate key even when the value repeats, and
// it takes no floating or quoted integers.
TEST(TypesJsonTest, TransactionReaderRules) {
  struct Case {
    const char* name;
    std::string input;
    std::string error;  // empty: reads as `expected` below changed by `change`
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*change)(Transaction&);
  };
  const auto none = [](Transaction&) {};
  // With rawDate and payee both removed, only rawDate is named, and at the closing brace (column
  // 285). The position is that of the object's end, not of the missing key.
  const Case cases[] = {
      {"edited absent is false", with(kTransaction, "edited", ""), "", none},
      {"edited true", with(kTransaction, "edited", "true"), "", [](Transaction& t) { t.edited = true; }},
      {"edited null", with(kTransaction, "edited", "null"),
       "invalid type: null, expected a boolean at line 1 column 316", none},
      {"checkNumber absent", with(kTransaction, "checkNumber", ""), "", none},
      {"checkNumber given", with(kTransaction, "checkNumber", "\"1042\""), "",
       [](Transaction& t) { t.check_number = "1042"; }},
      {"no rawDate nor payee", with(with(kTransaction, "rawDate", ""), "payee", ""),
       "missing field `rawDate` at line 1 column 285", none},
      {"amount twice, same value", with(kTransaction, "edited", "false,\"amountCents\":-2500"),
       "duplicate field `amountCents` at line 1 column 331", none},
      {"unknown nested key", with(kTransaction, "edited", "false,\"extra\":{\"a\":[1,{\"b\":null}],\"c\":\"}\"}"), "",
       none},
      {"direction Debit", with(kTransaction, "direction", "\"Debit\""),
       "unknown variant `Debit`, expected `credit` or `debit` at line 1 column 223", none},
      {"direction as one-key object", with(kTransaction, "direction", "{\"debit\":null}"), "", none},
      {"direction object with a value", with(kTransaction, "direction", "{\"debit\":1}"),
       "invalid type: integer `1`, expected null at line 1 column 226", none},
      {"direction object with two keys", with(kTransaction, "direction", "{\"debit\":null,\"credit\":null}"),
       "invalid length 2, expected map with a single key at line 1 column 244", none},
      {"direction as a number", with(kTransaction, "direction", "1"),
       "invalid type: integer `1`, expected enum TransactionDirection at line 1 column 217", none},
      {"page too large", with(kTransaction, "page", "4294967296"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33", none},
      {"amount with a fraction", with(kTransaction, "amountCents", "-25.00"),
       "invalid type: floating point `-25.0`, expected i64 at line 1 column 204", none},
      {"amount as text", with(kTransaction, "amountCents", "\"-2500\""),
       "invalid type: string \"-2500\", expected i64 at line 1 column 205", none},
      {"id as null", with(kTransaction, "id", "null"), "invalid type: null, expected a string at line 1 column 10",
       none},
      {"running balance null", with(kTransaction, "runningBalanceCents", "null"), "",
       [](Transaction& t) { t.running_balance_cents.reset(); }},
  };
  for (const Case& c : cases) {
    const Result<Transaction> read = parse_transaction(c.input);
    // A non-empty error means the read must fail with exactly that text, including the line and
    // column.
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    Transaction expected = expected_transaction();
    // `change` brings the baseline record up to what the edited input should read as. `none`
    // leaves it as built.
    c.change(expected);
    EXPECT_EQ(*read, expected) << c.name;
    // Absent and null optional values are both written back as null.
    EXPECT_EQ(transaction_json(*read), transaction_json(expected)) << c.name;
  }
}

TEST(TypesJsonTest, TransactionArrayForm) {
  // The array form is positional and in the same order as the object form. This array has 15
  // elements with no trailing `edited`, and it still reads as the baseline record, so `edited`
  // falls back to false.
  const std::string fifteen =
      R"(["tx-0001",1,7,"2024-01-05","01/05","ACME","ACME SUPPLY CO","Transactions",null,null,-2500,"debit",97500,)"
      R"("QV00112233445566778899",null])";
  const Result<Transaction> read = parse_transaction(fifteen);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, expected_transaction());

  // Dropping the closing bracket and appending ",true]" gives all 16 elements, with `edited` set.
  const std::string sixteen = fifteen.substr(0, fifteen.size() - 1) + ",true]";
  const Result<Transaction> edited = parse_transaction(sixteen);
  ASSERT_TRUE(edited.ok()) << edited.error();
  EXPECT_TRUE(edited->edited);

  struct Case {
    std::string input;
    std::string error;
  };
  // The length messages always name 16 elements. Fourteen and seventeen elements both fail at the
  // array's end. An integer in the ninth place, checkNumber, fails as "expected a string", and a
  // bare string is not taken as a record.
  const Case cases[] = {
      {R"(["tx-0001",1,7,"2024-01-05","01/05","ACME","ACME SUPPLY CO","Transactions",null,null,-2500,"debit",97500,)"
       R"("QV00112233445566778899"])",
       "invalid length 14, expected struct Transaction with 16 elements at line 1 column 130"},
      {sixteen.substr(0, sixteen.size() - 1) + ",1]",
       "invalid length 17, expected struct Transaction with 16 elements at line 1 column 142"},
      {R"(["tx-0001",1,7,"2024-01-05","01/05","ACME","ACME SUPPLY CO","Transactions",-2500])",
       "invalid type: integer `-2500`, expected a string at line 1 column 80"},
      {"[]", "invalid length 0, expected struct Transaction with 16 elements at line 1 column 2"},
      {"\"tx\"", "invalid type: string \"tx\", expected struct Transaction with 16 elements at line 1 column 4"},
  };
  for (const Case& c : cases) {
    const Result<Transaction> failed = parse_transaction(c.input);
    ASSERT_FALSE(failed.ok()) << c.input;
    EXPECT_EQ(failed.error(), c.error) << c.input;
  }
}

TEST(TypesJsonTest, PageSpans) {
  struct Case {
    std::string input;
    std::string expected;  // the spans written back, or the error
  };
  // Keys are case-sensitive: "Text" counts as unknown, so the failure is the missing `text`,
  // reported at the closing brace. Exponents past the f64 range and the bare NaN token are
  // rejected while the number is being read.
  const Case cases[] = {
      {R"([{"page":1,"x":12,"y":40.5,"width":30.25,"height":9,"text":"Date"}])",
       R"([{"page":1,"x":12.0,"y":40.5,"width":30.25,"height":9.0,"text":"Date"}])"},
      {R"([{"text":"A","font":{"name":"Helvetica","size":[9]},"height":1,"width":2,"y":3,"x":4,"page":2}])",
       R"([{"page":2,"x":4.0,"y":3.0,"width":2.0,"height":1.0,"text":"A"}])"},
      {R"([[1,1e2,-0.5,1E-3,0.1,"\u00b7"]])", R"([{"page":1,"x":100.0,"y":-0.5,"width":0.001,"height":0.1,"text":"·"}])"},
      {"[]", "[]"},
      {" [ ] ", "[]"},
      {R"([{"page":1,"x":1,"y":2,"width":3,"text":"A"}])", "missing field `height` at line 1 column 44"},
      {R"([{"page":0,"x":1,"y":2,"width":3,"height":4,"Text":"A"}])", "missing field `text` at line 1 column 55"},
      {R"([{"page":-1,"x":1,"y":2,"width":3,"height":4,"text":"A"}])",
       "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"([{"page":1,"x":"1","y":2,"width":3,"height":4,"text":"A"}])",
       "invalid type: string \"1\", expected f64 at line 1 column 18"},
      {R"([{"page":1,"x":1e999,"y":2,"width":3,"height":4,"text":"A"}])", "number out of range at line 1 column 20"},
      {R"([{"page":1,"x":NaN,"y":2,"width":3,"height":4,"text":"A"}])", "expected value at line 1 column 16"},
      {R"([1,2,3,4,5,"a"])", "invalid type: integer `1`, expected struct PageSpan with 6 elements at line 1 column 2"},
      {R"({"page":1})", "invalid type: map, expected a sequence at line 1 column 1"},
      {R"([[1,1,1,1,1]])", "invalid length 5, expected struct PageSpan with 6 elements at line 1 column 12"},
      {R"([[1,1,1,1,1,"a"]] x)", "trailing characters at line 1 column 19"},
  };
  for (const Case& c : cases) {
    const Result<std::vector<PageSpan>> read = parse_page_span_list(c.input);
    // One expectation covers both outcomes: the rewritten list on success, the error text on
    // failure.
    EXPECT_EQ(read.ok() ? page_span_list_json(*read) : read.error(), c.expected) << c.input;
  }
}

// Matching is exact: neither case nor trailing white space is folded.
TEST(TypesJsonTest, PageSpanKeyMatcherIsExact) {
  EXPECT_EQ(match_page_span_key("page"), PageSpanField::page);
  EXPECT_EQ(match_page_span_key("x"), PageSpanField::x);
  EXPECT_EQ(match_page_span_key("y"), PageSpanField::y);
  EXPECT_EQ(match_page_span_key("width"), PageSpanField::width);
  EXPECT_EQ(match_page_span_key("height"), PageSpanField::height);
  EXPECT_EQ(match_page_span_key("text"), PageSpanField::text);
  EXPECT_EQ(match_page_span_key("Text"), std::nullopt);
  EXPECT_EQ(match_page_span_key("text "), std::nullopt);
  EXPECT_EQ(match_page_span_key("font"), std::nullopt);
}

// Twelve members, the count that the array-form errors name for StatementMetadata.
// endingBalanceCents is null here, so absent and null both have to write back as this same text.
const std::string kMetadata =
    R"({"fileName":"jan.pdf","bankProfile":"chase","bankName":"Chase Business / Banking",)"
    R"("accountLabel":"Checking Account","accountLast4":"4821","currency":"USD","periodStart":"2024-01-01",)"
    R"("periodEnd":"2024-01-31","beginningBalanceCents":100000,"endingBalanceCents":null,"pageCount":3,)"
    R"("filteredNoiseLines":12})";

// Every passing case must read as the same record and rewrite to kMetadata byte for byte. So the
// one-key object {"chase":null} writes back as "chase", and a missing endingBalanceCents writes
// back as null. 9223372036854775808 is one past the largest i64.
TEST(TypesJsonTest, MetadataReaderRules) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {kMetadata, ""},
      {with(kMetadata, "endingBalanceCents", ""), ""},
      {with(kMetadata, "bankProfile", "{\"chase\":null}"), ""},
      {with(kMetadata, "bankProfile", "\"Chase\""),
       "unknown variant `Chase`, expected one of `chase`, `bank_of_america`, `wells_fargo`, `mercury`, `stripe`, "
       "`wise`, `amex`, `universal_adaptive` at line 1 column 43"},
      {with(kMetadata, "pageCount", "-1"), "invalid value: integer `-1`, expected u32 at line 1 column 278"},
      {with(kMetadata, "pageCount", "3.0"), "invalid type: floating point `3.0`, expected u32 at line 1 column 279"},
      {with(kMetadata, "pageCount", ""), "missing field `pageCount` at line 1 column 288"},
      {with(kMetadata, "beginningBalanceCents", "9223372036854775808"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 250"},
  };
  for (const Case& c : cases) {
    const Result<types::StatementMetadata> read = parse_statement_metadata(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << c.input << ": " << read.error();
      EXPECT_EQ(read->bank_profile, BankProfile::chase);
      EXPECT_EQ(read->beginning_balance_cents, 100000);
      EXPECT_EQ(read->ending_balance_cents, std::nullopt);
      EXPECT_EQ(statement_metadata_json(*read), kMetadata);
      continue;
    }
    ASSERT_FALSE(read.ok()) << c.input;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(TypesJsonTest, EveryBankProfileIdReadsBack) {
  // Every other metadata field stays at its default, so this checks only that each profile's
  // identifier written out is accepted back.
  for (BankProfile profile : types::kAllBankProfiles) {
    types::StatementMetadata metadata;
    metadata.bank_profile = profile;
    const Result<types::StatementMetadata> read = parse_statement_metadata(statement_metadata_json(metadata));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->bank_profile, profile);
  }
}

// The numbers agree: the delta 1000 is actual 111000 minus expected 110000.
RowDiscrepancy sample_row() {
  RowDiscrepancy row;
  row.transaction_id = "tx-0001";
  row.row_index = 0;
  row.page = 1;
  row.line_index = 7;
  row.expected_balance_cents = 110000;
  row.actual_balance_cents = 111000;
  row.delta_cents = 1000;
  row.message = "Page 1 line 7: expected balance $1,100.00 but statement shows $1,110.00 (delta $10.00).";
  return row;
}

// discrepancyCents and hasRunningBalance are never set, and they are written as their defaults, 0
// and false. The middle dot and the minus sign in the status text come out as raw UTF-8 bytes in
// both the JSON and the debug text.
TEST(TypesJsonTest, SummaryJsonAndDebugTexts) {
  ReconciliationSummary summary;
  summary.beginning_balance_cents = 100000;
  summary.total_credits_cents = 50000;
  summary.total_debits_cents = 25000;
  summary.net_change_cents = 25000;
  summary.computed_ending_balance_cents = 125000;
  summary.statement_ending_balance_cents = 125000;
  summary.has_statement_balances = true;
  summary.reconciled = true;
  summary.status_message = "RECONCILED \xC2\xB7 $1,000.00 + $500.00 \xE2\x88\x92 $250.00 = $1,250.00 ($0.00 variance)";
  EXPECT_EQ(reconciliation_summary_json(summary),
            R"({"beginningBalanceCents":100000,"totalCreditsCents":50000,"totalDebitsCents":25000,)"
            R"("netChangeCents":25000,"computedEndingBalanceCents":125000,"statementEndingBalanceCents":125000,)"
            R"("discrepancyCents":0,"hasStatementBalances":true,"hasRunningBalance":false,"reconciled":true,)"
            R"j("discrepancyRows":[],"statusMessage":"RECONCILED · $1,000.00 + $500.00 − $250.00 = $1,250.00 ($0.00 variance)"})j");
  EXPECT_EQ(reconciliation_summary_debug(summary),
            "ReconciliationSummary { beginning_balance_cents: 100000, total_credits_cents: 50000, "
            "total_debits_cents: 25000, net_change_cents: 25000, computed_ending_balance_cents: 125000, "
            "statement_ending_balance_cents: 125000, discrepancy_cents: 0, has_statement_balances: true, "
            "has_running_balance: false, reconciled: true, discrepancy_rows: [], status_message: \"RECONCILED · "
            "$1,000.00 + $500.00 − $250.00 = $1,250.00 ($0.00 variance)\" }");

  summary.discrepancy_rows = {sample_row(), sample_row()};
  // A quote, a backslash and a newline must each come out escaped in the debug text, as checked
  // below.
  summary.discrepancy_rows[1].message = "quote \" and \\ and\nline";
  const std::string row_debug =
      "RowDiscrepancy { transaction_id: \"tx-0001\", row_index: 0, page: 1, line_index: 7, "
      "expected_balance_cents: 110000, actual_balance_cents: 111000, delta_cents: 1000, message: \"Page 1 line 7: "
      "expected balance $1,100.00 but statement shows $1,110.00 (delta $10.00).\" }";
  EXPECT_EQ(row_discrepancy_debug(sample_row()), row_debug);
  const std::string debug = reconciliation_summary_debug(summary);
  // Rows in the debug text are joined with ", " inside the brackets, so the first row's full text
  // must be followed directly by the second row's name.
  EXPECT_NE(debug.find("discrepancy_rows: [" + row_debug + ", RowDiscrepancy {"), std::string::npos) << debug;
  EXPECT_NE(debug.find("message: \"quote \\\" and \\\\ and\\nline\" }], status_message"), std::string::npos) << debug;

  // Reading the JSON back must give an equal summary, including both rows and the escaped message.
  const Result<ReconciliationSummary> read = parse_reconciliation_summary(reconciliation_summary_json(summary));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, summary);
}

TEST(TypesJsonTest, SummaryReaderRules) {
  struct Case {
    std::string input;
    std::string error;
  };
  // rowIndex is unsigned, so -1 fails. A RowDiscrepancy array needs 8 elements. discrepancyRows
  // does not accept null. An object with only its first member reports the second one,
  // totalCreditsCents, as missing. The summary's array form needs exactly 12 elements, so 13 fail.
  const Case cases[] = {
      {R"({"discrepancyRows":[{"transactionId":"tx-0001","rowIndex":-1}]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 60"},
      {R"({"discrepancyRows":[["tx-0001",0,1,7,1,2,3]]})",
       "invalid length 7, expected struct RowDiscrepancy with 8 elements at line 1 column 43"},
      {R"({"discrepancyRows":null})", "invalid type: null, expected a sequence at line 1 column 23"},
      {R"({"reconciled":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 20"},
      {R"({"beginningBalanceCents":0})", "missing field `totalCreditsCents` at line 1 column 27"},
      {R"([0,0,0,0,0,0,0,false,false,false,[],"s",1])",
       "invalid length 13, expected struct ReconciliationSummary with 12 elements at line 1 column 42"},
  };
  for (const Case& c : cases) {
    const Result<ReconciliationSummary> read = parse_reconciliation_summary(c.input);
    ASSERT_FALSE(read.ok()) << c.input;
    EXPECT_EQ(read.error(), c.error);
  }
}

StatementResult sample_statement() {
  StatementResult s;
  // Quotes in the file name, a negative ending balance, a zero-amount credit and a backslash in a
  // warning all have to survive the round trip.
  s.metadata.file_name = "jan \"2024\".pdf";
  s.metadata.bank_profile = BankProfile::wells_fargo;
  s.metadata.bank_name = "Wells Fargo";
  s.metadata.period_start = "2024-01-01";
  s.metadata.beginning_balance_cents = 100000;
  s.metadata.ending_balance_cents = -5;
  s.metadata.page_count = 2;
  s.metadata.filtered_noise_lines = 4;
  Transaction first = expected_transaction();
  first.check_number = "1042";
  first.source_file = "jan.pdf";
  Transaction second = expected_transaction();
  second.id = "tx-0002";
  second.amount_cents = 0;
  second.direction = TransactionDirection::credit;
  // The NUL is appended separately because a string literal would end at it. The tab, the two-byte
  // é and the four-byte emoji test escaping and UTF-8 on the way through.
  second.description = "Tab\there, caf\xC3\xA9, \xF0\x9F\x98\x80, NUL " + std::string(1, '\0');
  // An empty reference is present, not null, and has to read back as present.
  second.reference = "";
  second.edited = true;
  s.transactions = {first, second};
  s.reconciliation.discrepancy_rows = {sample_row()};
  s.reconciliation.status_message = "DISCREPANCY $0.00 \xC2\xB7 1 mismatched running-balance row(s) pinpointed for review.";
  s.warnings = {"first", "second \\ warning"};
  return s;
}

TEST(TypesJsonTest, StatementRoundTripsToIdenticalBytes) {
  const StatementResult statement = sample_statement();
  const std::string written = statement_result_json(statement);
  const Result<StatementResult> read = parse_statement_result(written);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, statement);
  // Writing the re-read record must reproduce the first output byte for byte, so reading loses
  // nothing the writer emits.
  EXPECT_EQ(statement_result_json(*read), written);

  // The same statement spread over lines with extra blanks and keys in another order reads the same.
  json::Writer pretty(json::Writer::Style::indented);
  write_statement_result(pretty, statement);
  const Result<StatementResult> from_pretty = parse_statement_result(std::move(pretty).text());
  ASSERT_TRUE(from_pretty.ok()) << from_pretty.error();
  EXPECT_EQ(*from_pretty, statement);

  // A default StatementResult, with empty lists and unset optionals, must round trip too.
  StatementResult empty;
  const Result<StatementResult> empty_read = parse_statement_result(statement_result_json(empty));
  ASSERT_TRUE(empty_read.ok()) << empty_read.error();
  EXPECT_EQ(*empty_read, empty);
}

TEST(TypesJsonTest, StatementReaderPositionsAcrossLines) {
  json::Writer pretty(json::Writer::Style::indented);
  write_statement_result(pretty, sample_statement());
  std::string text = std::move(pretty).text();
  // find stops at the first match, which is the first transaction (the debit), so only it changes.
  // The 20 bytes replaced are exactly "direction": "debit".
  const size_t at = text.find("\"direction\": \"debit\"");
  text.replace(at, 20, "\"direction\": \"out\"");
  const Result<StatementResult> read = parse_statement_result(text);
  ASSERT_FALSE(read.ok());
  // In the indented text the error position counts lines as well as columns.
  EXPECT_EQ(read.error(), "unknown variant `out`, expected `credit` or `debit` at line 29 column 24");

  // In array form the first element must be the metadata, so an integer there fails against
  // StatementMetadata.
  const Result<StatementResult> not_object = parse_statement_result("[1]");
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(),
            "invalid type: integer `1`, expected struct StatementMetadata with 12 elements at line 1 column 2");
  const std::string text_warnings = statement_result_json(StatementResult{});
  // The default result's JSON must end in "[]}", the empty warnings list as the last member.
  // Cutting those three bytes and appending ["a",2]} puts the integer 2 at column size - 2,
  // counted from 1, since only "]}" follow it.
  const std::string number_warning = text_warnings.substr(0, text_warnings.size() - 3) + "[\"a\",2]}";
  const Result<StatementResult> warnings = parse_statement_result(number_warning);
  ASSERT_FALSE(warnings.ok());
  EXPECT_EQ(warnings.error(), "invalid type: integer `2`, expected a string at line 1 column " +
                                  std::to_string(number_warning.size() - 2));
}

}  // namespace
}  // namespace quorvel::types_json
