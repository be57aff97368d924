// The comma-separated writers: the standard file with every transaction field, and Xero's bank-statement import.
#include "export/export.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "statement/amount.h"

namespace quorvel::exporter {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kStandardHeader =
    "Date,Payee,Description,Section,Type,Debit,Credit,Amount,Running Balance,Check Number,Reference,FITID,Page,"
    "Source File\r\n";
constexpr std::string_view kXeroHeader = "*Date,*Amount,Payee,Description,Reference,Check Number\r\n";
constexpr std::string_view kMimeType = "text/csv;charset=utf-8";

// Fields arrive already escaped (text) or bare (numbers and fixed words). Text from the statement goes through
// csv_escape_text, so no cell of it can start a formula; the date is written as stored, through csv_escape.
void append_record(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out.push_back(',');
    first = false;
    out += field;
  }
  out += "\r\n";
}

std::string text_or_empty(const std::optional<types::Text>& text) { return text ? csv_escape_text(*text) : ""; }

void append_standard_row(std::string& out, const types::Transaction& transaction) {
  // Type, Debit and Credit follow the amount's sign alone, so exactly one of Debit and Credit is filled.
  const bool debit = transaction.amount_cents < 0;
  append_record(out, {
                         csv_escape(transaction.date),
                         csv_escape_text(transaction.payee),
                         csv_escape_text(transaction.description),
                         csv_escape_text(transaction.section),
                         debit ? "DEBIT" : "CREDIT",
                         debit ? format_cents_magnitude(transaction.amount_cents) : "",
                         debit ? "" : amount::format_cents_decimal(transaction.amount_cents),
                         amount::format_cents_decimal(transaction.amount_cents),
                         transaction.running_balance_cents
                             ? amount::format_cents_decimal(*transaction.running_balance_cents)
                             : "",
                         text_or_empty(transaction.check_number),
                         text_or_empty(transaction.reference),
                         csv_escape_text(transaction.fitid),
                         std::to_string(transaction.page),
                         text_or_empty(transaction.source_file),
                     });
}

void append_xero_row(std::string& out, const types::Transaction& transaction) {
  append_record(out, {
                         csv_escape(transaction.date),
                         amount::format_cents_decimal(transaction.amount_cents),
                         csv_escape_text(transaction.payee),
                         csv_escape_text(transaction.description),
                         csv_escape_text(transaction.reference ? *transaction.reference : transaction.fitid),
                         text_or_empty(transaction.check_number),
                     });
}

}  // namespace

ExportTextResult export_standard_csv(const types::StatementResult& statement) {
  std::string out(kByteOrderMark);
  out += kStandardHeader;
  for (const types::Transaction& transaction : statement.transactions) append_standard_row(out, transaction);
  return text_export_result(statement, std::move(out), ".csv", kMimeType);
}

ExportTextResult export_xero_csv(const types::StatementResult& statement) {
  std::string out(kXeroHeader);
  for (const types::Transaction& transaction : statement.transactions) append_xero_row(out, transaction);
  return text_export_result(statement, std::move(out), "-xero.csv", kMimeType);
}

}  // namespace quorvel::exporter
