// The QBO writer: a statement as an OFX 2.2 bank-statement download in XML.
#include "export/export.h"

#include <optional>
#include <string>
#include <string_view>

#include "statement/amount.h"
#include "statement/date.h"
#include "support/text.h"

namespace quorvel::exporter {

namespace {

// Used when the statement has no readable period.
constexpr std::string_view kFallbackStart = "20260101120000";
constexpr std::string_view kFallbackEnd = "20261231120000";
constexpr size_t kNameCharacters = 32;
constexpr size_t kMemoCharacters = 255;

// YYYYMMDD at noon without a time zone, so that no reader's time-zone shift moves the day.
std::string ofx_date_time(const date::SimpleDate& day) {
  const std::string iso = day.to_iso();  // YYYY-MM-DD
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "120000";
}

std::string ofx_date_time_or(std::string_view date_text, std::string_view fallback) {
  const std::optional<date::SimpleDate> day = date::parse_full_date(date_text);
  return day ? ofx_date_time(*day) : std::string(fallback);
}

std::string period_date_time_or(const std::optional<std::string>& date_text, std::string_view fallback) {
  return date_text ? ofx_date_time_or(std::string_view(*date_text), fallback) : std::string(fallback);
}

// The first `limit` characters (code points, not bytes) of the text.
std::string_view first_characters(std::string_view text, size_t limit) {
  size_t offset = 0;
  for (size_t count = 0; count < limit && offset < text.size(); ++count) {
    offset += text::decode_utf8(text, offset).length;
  }
  return text.substr(0, offset);
}

// Every CR, LF or CR LF pair as one blank: each element stands on one line of its own, and readers that take OFX
// through the SGML grammar drop line ends inside element text, gluing the words on either side together.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out.push_back(text[i] == '\r' || text[i] == '\n' ? ' ' : text[i]);
  }
  return out;
}

// Statement text as element content: on one line, then escaped.
std::string element_text(std::string_view text) { return xml_escape_content(one_line(text)); }

std::string_view account_type(std::string_view account_label) {
  return text::ascii_lower(account_label).find("savings") != std::string::npos ? "SAVINGS" : "CHECKING";
}

// A check number marks a check whatever the amount's sign; the amount itself keeps its sign.
std::string_view transaction_type(const types::Transaction& transaction) {
  if (transaction.check_number) return "CHECK";
  return transaction.amount_cents < 0 ? "DEBIT" : "CREDIT";
}

void add_line(std::string& out, size_t indent, std::string_view text) {
  out.append(indent, ' ');
  out += text;
  out.push_back('\n');
}

void add_element(std::string& out, size_t indent, std::string_view tag, std::string_view value) {
  out.append(indent, ' ');
  out += '<';
  out += tag;
  out += '>';
  out += value;
  out += "</";
  out += tag;
  out += ">\n";
}

// OFX gives NAME, MEMO and CHECKNUM a minimum length of one, so an empty value leaves the element out.
void add_element_unless_empty(std::string& out, size_t indent, std::string_view tag, std::string_view value) {
  if (!value.empty()) add_element(out, indent, tag, value);
}

constexpr std::string_view kStatusOk = "<STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>";

void add_transaction(std::string& out, const types::Transaction& transaction, std::string_view end_date) {
  add_line(out, 10, "<STMTTRN>");
  add_element(out, 12, "TRNTYPE", transaction_type(transaction));
  add_element(out, 12, "DTPOSTED", ofx_date_time_or(transaction.date, end_date));
  add_element(out, 12, "TRNAMT", amount::format_cents_decimal(transaction.amount_cents));
  add_element(out, 12, "FITID", element_text(transaction.fitid));
  if (transaction.check_number) add_element_unless_empty(out, 12, "CHECKNUM", element_text(*transaction.check_number));
  // Line breaks become blanks before the cut, so the cut counts what is written; the cut comes before escaping,
  // so an entity is never split.
  const std::string payee = one_line(transaction.payee);
  add_element_unless_empty(out, 12, "NAME", xml_escape_content(first_characters(payee, kNameCharacters)));
  const std::string description = one_line(transaction.description);
  add_element_unless_empty(out, 12, "MEMO", xml_escape_content(first_characters(description, kMemoCharacters)));
  add_line(out, 10, "</STMTTRN>");
}

}  // namespace

ExportTextResult export_qbo(const types::StatementResult& statement) {
  const types::StatementMetadata& metadata = statement.metadata;
  const std::string start_date = period_date_time_or(metadata.period_start, kFallbackStart);
  const std::string end_date = period_date_time_or(metadata.period_end, kFallbackEnd);

  std::string out;
  add_line(out, 0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  add_line(out, 0, R"(<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>)");
  add_line(out, 0, "<OFX>");
  add_line(out, 2, "<SIGNONMSGSRSV1>");
  add_line(out, 4, "<SONRS>");
  add_line(out, 6, kStatusOk);
  add_element(out, 6, "DTSERVER", end_date);
  add_line(out, 6, "<LANGUAGE>ENG</LANGUAGE>");
  add_line(out, 6, "<FI><ORG>Quorvel</ORG><FID>2430</FID></FI>");
  add_line(out, 6, "<INTU.BID>2430</INTU.BID>");
  add_line(out, 4, "</SONRS>");
  add_line(out, 2, "</SIGNONMSGSRSV1>");
  add_line(out, 2, "<BANKMSGSRSV1>");
  add_line(out, 4, "<STMTTRNRS>");
  add_line(out, 6, "<TRNUID>1</TRNUID>");
  add_line(out, 6, kStatusOk);
  add_line(out, 6, "<STMTRS>");
  add_element(out, 8, "CURDEF", element_text(metadata.currency));
  add_line(out, 8, "<BANKACCTFROM>");
  add_line(out, 10, "<BANKID>021000021</BANKID>");
  add_element(out, 10, "ACCTID", element_text(metadata.account_last4));
  add_element(out, 10, "ACCTTYPE", account_type(metadata.account_label));
  add_line(out, 8, "</BANKACCTFROM>");
  add_line(out, 8, "<BANKTRANLIST>");
  add_element(out, 10, "DTSTART", start_date);
  add_element(out, 10, "DTEND", end_date);
  for (const types::Transaction& transaction : statement.transactions) add_transaction(out, transaction, end_date);
  add_line(out, 8, "</BANKTRANLIST>");
  add_line(out, 8, "<LEDGERBAL>");
  add_element(out, 10, "BALAMT", amount::format_cents_decimal(statement.reconciliation.statement_ending_balance_cents));
  add_element(out, 10, "DTASOF", end_date);
  add_line(out, 8, "</LEDGERBAL>");
  add_line(out, 6, "</STMTRS>");
  add_line(out, 4, "</STMTTRNRS>");
  add_line(out, 2, "</BANKMSGSRSV1>");
  add_line(out, 0, "</OFX>");
  return text_export_result(statement, std::move(out), ".qbo", "application/vnd.intu.qbo");
}

}  // namespace quorvel::exporter
