// Statement records to and from JSON: field tables for the generic record reader, writers, debug texts.
#include "statement/types_json.h"

#include <array>

namespace quorvel::types_json {
namespace {

using json::Field;
using json::Presence;
using json::Reader;
using json::Writer;
using types::PageSpan;
using types::ReconciliationSummary;
using types::RowDiscrepancy;
using types::StatementMetadata;
using types::StatementResult;
using types::Transaction;

// Each text is the description handed to json::read_record for one record kind. The element count
// in each must equal the size of the matching field table below: 6, 16, 12, 8, 12 and 4.
constexpr std::string_view kPageSpanExpected = "struct PageSpan with 6 elements";
constexpr std::string_view kTransactionExpected = "struct Transaction with 16 elements";
constexpr std::string_view kMetadataExpected = "struct StatementMetadata with 12 elements";
constexpr std::string_view kRowExpected = "struct RowDiscrepancy with 8 elements";
constexpr std::string_view kSummaryExpected = "struct ReconciliationSummary with 12 elements";
constexpr std::string_view kStatementExpected = "struct StatementResult with 4 elements";

// Adapts Writer::string to the plain function-pointer signature that write_list takes, so the
// warnings list can be written with it.
void write_text(Writer& writer, const std::string& text) { writer.string(text); }

// The value is read into a std::string first and then assigned to the Text field. On a failed read
// the status is returned before assignment, so out keeps its old value.
Status read_text(Reader& reader, types::Text& out) {
  std::string text;
  if (Status status = reader.read_string(text); !status) return status;
  out = text;
  return ok_status();
}

// A JSON null resets out, so a value left from an earlier read does not survive. A failed read
// returns early and leaves out as it was.
Status read_optional_text(Reader& reader, std::optional<types::Text>& out) {
  std::optional<std::string> text;
  if (Status status = reader.read_optional_string(text); !status) return status;
  if (text) {
    out = *text;
  } else {
    out.reset();
  }
  return ok_status();
}

// The inverse of read_optional_text: an absent text becomes a JSON null, never an empty string.
void write_optional_text(Writer& writer, const std::optional<types::Text>& text) {
  if (text) {
    writer.string(*text);
  } else {
    writer.null();
  }
}

// Takes a plain function pointer, not a template callable, so callers pass named functions such as
// write_transaction. An empty vector gives an empty array.
template <class T>
void write_list(Writer& writer, const std::vector<T>& values, void (*write)(Writer&, const T&)) {
  writer.begin_array();
  for (const T& value : values) write(writer, value);
  writer.end_array();
}

// Each element must be a JSON string; the first failing element's status is what read_list
// receives from the lambda.
Status read_warnings(Reader& reader, std::vector<std::string>& warnings) {
  return json::read_list<std::string>(reader, warnings,
                                      [](Reader& r, std::string& warning) { return r.read_string(warning); });
}

// Field tables: one row per field in declaration order, with how its value is read and written.
constexpr std::array<Field<PageSpan>, 6> kPageSpanFields{{
    {"page", Presence::required, [](Reader& r, PageSpan& s) { return r.read_u32(s.page); },
     [](Writer& w, const PageSpan& s) { w.unsigned_integer(s.page); }},
    {"x", Presence::required, [](Reader& r, PageSpan& s) { return r.read_f64(s.x); },
     [](Writer& w, const PageSpan& s) { w.number(s.x); }},
    {"y", Presence::required, [](Reader& r, PageSpan& s) { return r.read_f64(s.y); },
     [](Writer& w, const PageSpan& s) { w.number(s.y); }},
    {"width", Presence::required, [](Reader& r, PageSpan& s) { return r.read_f64(s.width); },
     [](Writer& w, const PageSpan& s) { w.number(s.width); }},
    {"height", Presence::required, [](Reader& r, PageSpan& s) { return r.read_f64(s.height); },
     [](Writer& w, const PageSpan& s) { w.number(s.height); }},
    {"text", Presence::required, [](Reader& r, PageSpan& s) { return r.read_string(s.text); },
     [](Writer& w, const PageSpan& s) { w.string(s.text); }},
}};

// bankProfile goes out as bank_profile_id and comes back through read_bank_profile. That round
// trip holds only while both id lists match, while bankName is stored as its own string.
constexpr std::array<Field<StatementMetadata>, 12> kMetadataFields{{
    {"fileName", Presence::required, [](Reader& r, StatementMetadata& m) { return r.read_string(m.file_name); },
     [](Writer& w, const StatementMetadata& m) { w.string(m.file_name); }},
    {"bankProfile", Presence::required,
     [](Reader& r, StatementMetadata& m) { return read_bank_profile(r, m.bank_profile); },
     [](Writer& w, const StatementMetadata& m) { w.string(types::bank_profile_id(m.bank_profile)); }},
    {"bankName", Presence::required, [](Reader& r, StatementMetadata& m) { return r.read_string(m.bank_name); },
     [](Writer& w, const StatementMetadata& m) { w.string(m.bank_name); }},
    {"accountLabel", Presence::required,
     [](Reader& r, StatementMetadata& m) { return r.read_string(m.account_label); },
     [](Writer& w, const StatementMetadata& m) { w.string(m.account_label); }},
    {"accountLast4", Presence::required,
     [](Reader& r, StatementMetadata& m) { return r.read_string(m.account_last4); },
     [](Writer& w, const StatementMetadata& m) { w.string(m.account_last4); }},
    {"currency", Presence::required, [](Reader& r, StatementMetadata& m) { return r.read_string(m.currency); },
     [](Writer& w, const StatementMetadata& m) { w.string(m.currency); }},
    {"periodStart", Presence::optional,
     [](Reader& r, StatementMetadata& m) { return r.read_optional_string(m.period_start); },
     [](Writer& w, const StatementMetadata& m) { w.optional_string(m.period_start); }},
    {"periodEnd", Presence::optional,
     [](Reader& r, StatementMetadata& m) { return r.read_optional_string(m.period_end); },
     [](Writer& w, const StatementMetadata& m) { w.optional_string(m.period_end); }},
    {"beginningBalanceCents", Presence::optional,
     [](Reader& r, StatementMetadata& m) { return r.read_optional_i64(m.beginning_balance_cents); },
     [](Writer& w, const StatementMetadata& m) { w.optional_integer(m.beginning_balance_cents); }},
    {"endingBalanceCents", Presence::optional,
     [](Reader& r, StatementMetadata& m) { return r.read_optional_i64(m.ending_balance_cents); },
     [](Writer& w, const StatementMetadata& m) { w.optional_integer(m.ending_balance_cents); }},
    {"pageCount", Presence::required, [](Reader& r, StatementMetadata& m) { return r.read_u32(m.page_count); },
     [](Writer& w, const StatementMetadata& m) { w.unsigned_integer(m.page_count); }},
    {"filteredNoiseLines", Presence::required,
     [](Reader& r, StatementMetadata& m) { return r.read_u32(m.filtered_noise_lines); },
     [](Writer& w, const StatementMetadata& m) { w.unsigned_integer(m.filtered_noise_lines); }},
}};

// "edited" is the only row in these tables marked Presence::defaulted. The table has 16 rows to
// match kTransactionExpected. Its row order differs from the struct, with direction after
// amountCents.
constexpr std::array<Field<Transaction>, 16> kTransactionFields{{
    {"id", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.id); },
     [](Writer& w, const Transaction& t) { w.string(t.id); }},
    {"page", Presence::required, [](Reader& r, Transaction& t) { return r.read_u32(t.page); },
     [](Writer& w, const Transaction& t) { w.unsigned_integer(t.page); }},
    {"lineIndex", Presence::required, [](Reader& r, Transaction& t) { return r.read_u32(t.line_index); },
     [](Writer& w, const Transaction& t) { w.unsigned_integer(t.line_index); }},
    {"date", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.date); },
     [](Writer& w, const Transaction& t) { w.string(t.date); }},
    {"rawDate", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.raw_date); },
     [](Writer& w, const Transaction& t) { w.string(t.raw_date); }},
    {"payee", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.payee); },
     [](Writer& w, const Transaction& t) { w.string(t.payee); }},
    {"description", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.description); },
     [](Writer& w, const Transaction& t) { w.string(t.description); }},
    {"section", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.section); },
     [](Writer& w, const Transaction& t) { w.string(t.section); }},
    {"checkNumber", Presence::optional, [](Reader& r, Transaction& t) { return read_optional_text(r, t.check_number); },
     [](Writer& w, const Transaction& t) { write_optional_text(w, t.check_number); }},
    {"reference", Presence::optional, [](Reader& r, Transaction& t) { return read_optional_text(r, t.reference); },
     [](Writer& w, const Transaction& t) { write_optional_text(w, t.reference); }},
    {"amountCents", Presence::required, [](Reader& r, Transaction& t) { return r.read_i64(t.amount_cents); },
     [](Writer& w, const Transaction& t) { w.integer(t.amount_cents); }},
    {"direction", Presence::required, [](Reader& r, Transaction& t) { return read_direction(r, t.direction); },
     [](Writer& w, const Transaction& t) { w.string(types::direction_id(t.direction)); }},
    {"runningBalanceCents", Presence::optional,
     [](Reader& r, Transaction& t) { return r.read_optional_i64(t.running_balance_cents); },
     [](Writer& w, const Transaction& t) { w.optional_integer(t.running_balance_cents); }},
    {"fitid", Presence::required, [](Reader& r, Transaction& t) { return read_text(r, t.fitid); },
     [](Writer& w, const Transaction& t) { w.string(t.fitid); }},
    {"sourceFile", Presence::optional, [](Reader& r, Transaction& t) { return read_optional_text(r, t.source_file); },
     [](Writer& w, const Transaction& t) { write_optional_text(w, t.source_file); }},
    {"edited", Presence::defaulted, [](Reader& r, Transaction& t) { return r.read_bool(t.edited); },
     [](Writer& w, const Transaction& t) { w.boolean(t.edited); }},
}};

// Every field of a row discrepancy is required. rowIndex is read as a 64-bit unsigned value to
// match row_index.
constexpr std::array<Field<RowDiscrepancy>, 8> kRowFields{{
    {"transactionId", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_string(d.transaction_id); },
     [](Writer& w, const RowDiscrepancy& d) { w.string(d.transaction_id); }},
    {"rowIndex", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_u64(d.row_index); },
     [](Writer& w, const RowDiscrepancy& d) { w.unsigned_integer(d.row_index); }},
    {"page", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_u32(d.page); },
     [](Writer& w, const RowDiscrepancy& d) { w.unsigned_integer(d.page); }},
    {"lineIndex", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_u32(d.line_index); },
     [](Writer& w, const RowDiscrepancy& d) { w.unsigned_integer(d.line_index); }},
    {"expectedBalanceCents", Presence::required,
     [](Reader& r, RowDiscrepancy& d) { return r.read_i64(d.expected_balance_cents); },
     [](Writer& w, const RowDiscrepancy& d) { w.integer(d.expected_balance_cents); }},
    {"actualBalanceCents", Presence::required,
     [](Reader& r, RowDiscrepancy& d) { return r.read_i64(d.actual_balance_cents); },
     [](Writer& w, const RowDiscrepancy& d) { w.integer(d.actual_balance_cents); }},
    {"deltaCents", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_i64(d.delta_cents); },
     [](Writer& w, const RowDiscrepancy& d) { w.integer(d.delta_cents); }},
    {"message", Presence::required, [](Reader& r, RowDiscrepancy& d) { return r.read_string(d.message); },
     [](Writer& w, const RowDiscrepancy& d) { w.string(d.message); }},
}};

// The discrepancyRows row calls read_row_discrepancy and write_row_discrepancy, which are defined
// further down. They are usable here only through declarations in types_json.h.
constexpr std::array<Field<ReconciliationSummary>, 12> kSummaryFields{{
    {"beginningBalanceCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.beginning_balance_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.beginning_balance_cents); }},
    {"totalCreditsCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.total_credits_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.total_credits_cents); }},
    {"totalDebitsCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.total_debits_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.total_debits_cents); }},
    {"netChangeCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.net_change_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.net_change_cents); }},
    {"computedEndingBalanceCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.computed_ending_balance_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.computed_ending_balance_cents); }},
    {"statementEndingBalanceCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.statement_ending_balance_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.statement_ending_balance_cents); }},
    {"discrepancyCents", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_i64(s.discrepancy_cents); },
     [](Writer& w, const ReconciliationSummary& s) { w.integer(s.discrepancy_cents); }},
    {"hasStatementBalances", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_bool(s.has_statement_balances); },
     [](Writer& w, const ReconciliationSummary& s) { w.boolean(s.has_statement_balances); }},
    {"hasRunningBalance", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_bool(s.has_running_balance); },
     [](Writer& w, const ReconciliationSummary& s) { w.boolean(s.has_running_balance); }},
    {"reconciled", Presence::required, [](Reader& r, ReconciliationSummary& s) { return r.read_bool(s.reconciled); },
     [](Writer& w, const ReconciliationSummary& s) { w.boolean(s.reconciled); }},
    {"discrepancyRows", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return json::read_list(r, s.discrepancy_rows, read_row_discrepancy); },
     [](Writer& w, const ReconciliationSummary& s) { write_list(w, s.discrepancy_rows, write_row_discrepancy); }},
    {"statusMessage", Presence::required,
     [](Reader& r, ReconciliationSummary& s) { return r.read_string(s.status_message); },
     [](Writer& w, const ReconciliationSummary& s) { w.string(s.status_message); }},
}};

// Each nested field is delegated to its own reader or writer, so a change to one record's table
// also changes how it appears inside a statement. Warnings are written through write_text.
constexpr std::array<Field<StatementResult>, 4> kStatementFields{{
    {"metadata", Presence::required,
     [](Reader& r, StatementResult& s) { return read_statement_metadata(r, s.metadata); },
     [](Writer& w, const StatementResult& s) { write_statement_metadata(w, s.metadata); }},
    {"transactions", Presence::required,
     [](Reader& r, StatementResult& s) { return read_transaction_list(r, s.transactions); },
     [](Writer& w, const StatementResult& s) { write_list(w, s.transactions, write_transaction); }},
    {"reconciliation", Presence::required,
     [](Reader& r, StatementResult& s) { return read_reconciliation_summary(r, s.reconciliation); },
     [](Writer& w, const StatementResult& s) { write_reconciliation_summary(w, s.reconciliation); }},
    {"warnings", Presence::required, [](Reader& r, StatementResult& s) { return read_warnings(r, s.warnings); },
     [](Writer& w, const StatementResult& s) { write_list(w, s.warnings, write_text); }},
}};

// Writes one value into a fresh Writer and moves its finished text out; every *_json function
// below goes through this or compact_list.
template <class T>
std::string compact(void (*write)(json::Writer&, const T&), const T& value) {
  json::Writer writer;
  write(writer, value);
  return std::move(writer).text();
}

// The list form of compact: the whole vector becomes one JSON array in a fresh Writer.
template <class T>
std::string compact_list(void (*write)(json::Writer&, const T&), const std::vector<T>& values) {
  json::Writer writer;
  write_list(writer, values, write);
  return std::move(writer).text();
}

// Builds "Name { field: value, ... }".
struct DebugText {
  // The text built so far; reconciliation_summary_debug also appends to it directly for the nested
  // row list.
  std::string out;
  // True until the first field is named, so no separator goes before the first field.
  bool first = true;

  // For example, DebugText("X") followed by integer("a", 1), boolean("b", true) and finish() gives
  // "X { a: 1, b: true }".
  explicit DebugText(std::string_view type_name) : out(type_name) { out += " { "; }
  // Puts ", " before every field but the first and then writes "field: ". The value writers call
  // it, and so can code that writes its own value afterwards.
  void name(std::string_view field) {
    if (!first) out += ", ";
    first = false;
    out += field;
    out += ": ";
  }
  void integer(std::string_view field, int64_t value) {
    name(field);
    out += std::to_string(value);
  }
  void unsigned_integer(std::string_view field, uint64_t value) {
    name(field);
    out += std::to_string(value);
  }
  void boolean(std::string_view field, bool value) {
    name(field);
    out += value ? "true" : "false";
  }
  // Text values are quoted by json::append_debug_quoted; numbers and booleans go in bare.
  void text(std::string_view field, std::string_view value) {
    name(field);
    json::append_debug_quoted(out, value);
  }
  // Rvalue-qualified, so it is called as std::move(t).finish(), which closes the braces and moves
  // the buffer out.
  std::string finish() && {
    out += " }";
    return std::move(out);
  }
};

}  // namespace

// Each writer hands its record and field table to json::write_record; none of them writes keys
// itself.
void write_page_span(json::Writer& w, const PageSpan& span) { json::write_record(w, span, kPageSpanFields); }
void write_statement_metadata(json::Writer& w, const StatementMetadata& m) {
  json::write_record(w, m, kMetadataFields);
}
void write_transaction(json::Writer& w, const Transaction& t) { json::write_record(w, t, kTransactionFields); }
void write_row_discrepancy(json::Writer& w, const RowDiscrepancy& d) { json::write_record(w, d, kRowFields); }
void write_reconciliation_summary(json::Writer& w, const ReconciliationSummary& s) {
  json::write_record(w, s, kSummaryFields);
}
void write_statement_result(json::Writer& w, const StatementResult& s) { json::write_record(w, s, kStatementFields); }

// Each returns a complete JSON text for one value or one list, built through compact or
// compact_list.
std::string page_span_json(const PageSpan& span) { return compact(write_page_span, span); }
std::string page_span_list_json(const std::vector<PageSpan>& spans) { return compact_list(write_page_span, spans); }
std::string statement_metadata_json(const StatementMetadata& m) { return compact(write_statement_metadata, m); }
std::string transaction_json(const Transaction& t) { return compact(write_transaction, t); }
std::string transaction_list_json(const std::vector<Transaction>& transactions) {
  return compact_list(write_transaction, transactions);
}
std::string row_discrepancy_json(const RowDiscrepancy& row) { return compact(write_row_discrepancy, row); }
std::string reconciliation_summary_json(const ReconciliationSummary& s) {
  return compact(write_reconciliation_summary, s);
}
std::string statement_result_json(const StatementResult& s) { return compact(write_statement_result, s); }

// The static_assert ties this list's length to kAllBankProfiles; the order has to match by hand.
// For example, "wise" is index 5 and kAllBankProfiles[5] is wise. On a mismatch, the reader's
// error is returned and profile is left unchanged.
Status read_bank_profile(Reader& reader, types::BankProfile& profile) {
  static constexpr std::string_view kIds[] = {"chase", "bank_of_america", "wells_fargo", "mercury",
                                              "stripe", "wise", "amex", "universal_adaptive"};
  static_assert(std::size(kIds) == std::size(types::kAllBankProfiles));
  const Result<size_t> index = reader.read_variant(
      kIds, std::size(kIds), "enum BankProfile",
      "one of `chase`, `bank_of_america`, `wells_fargo`, `mercury`, `stripe`, `wise`, `amex`, `universal_adaptive`");
  if (!index) return Error{index.error()};
  profile = types::kAllBankProfiles[*index];
  return ok_status();
}

// Only "credit" and "debit" are accepted: index 0 maps to credit and 1 to debit. On error,
// direction keeps its old value.
Status read_direction(Reader& reader, types::TransactionDirection& direction) {
  static constexpr std::string_view kIds[] = {"credit", "debit"};
  const Result<size_t> index = reader.read_variant(kIds, 2, "enum TransactionDirection", "`credit` or `debit`");
  if (!index) return Error{index.error()};
  direction = *index == 0 ? types::TransactionDirection::credit : types::TransactionDirection::debit;
  return ok_status();
}

// Record readers pass the expected-record text and the field table to json::read_record; the list
// readers wrap the same record reader in json::read_list.
Status read_page_span(Reader& reader, PageSpan& span) {
  return json::read_record(reader, span, kPageSpanExpected, kPageSpanFields);
}
Status read_page_span_list(Reader& reader, std::vector<PageSpan>& spans) {
  return json::read_list(reader, spans, read_page_span);
}
Status read_statement_metadata(Reader& reader, StatementMetadata& metadata) {
  return json::read_record(reader, metadata, kMetadataExpected, kMetadataFields);
}
Status read_transaction(Reader& reader, Transaction& transaction) {
  return json::read_record(reader, transaction, kTransactionExpected, kTransactionFields);
}
Status read_transaction_list(Reader& reader, std::vector<Transaction>& transactions) {
  return json::read_list(reader, transactions, read_transaction);
}
Status read_row_discrepancy(Reader& reader, RowDiscrepancy& row) {
  return json::read_record(reader, row, kRowExpected, kRowFields);
}
Status read_reconciliation_summary(Reader& reader, ReconciliationSummary& summary) {
  return json::read_record(reader, summary, kSummaryExpected, kSummaryFields);
}
Status read_statement_result(Reader& reader, StatementResult& statement) {
  return json::read_record(reader, statement, kStatementExpected, kStatementFields);
}

// Each parse_* function reads the whole text as one JSON document with the matching reader and
// returns either the value or the error.
Result<std::vector<PageSpan>> parse_page_span_list(std::string_view text) {
  return json::read_document(text, read_page_span_list);
}
Result<StatementMetadata> parse_statement_metadata(std::string_view text) {
  return json::read_document(text, read_statement_metadata);
}
Result<Transaction> parse_transaction(std::string_view text) { return json::read_document(text, read_transaction); }
Result<std::vector<Transaction>> parse_transaction_list(std::string_view text) {
  return json::read_document(text, read_transaction_list);
}
Result<RowDiscrepancy> parse_row_discrepancy(std::string_view text) {
  return json::read_document(text, read_row_discrepancy);
}
Result<ReconciliationSummary> parse_reconciliation_summary(std::string_view text) {
  return json::read_document(text, read_reconciliation_summary);
}
Result<StatementResult> parse_statement_result(std::string_view text) {
  return json::read_document(text, read_statement_result);
}

// The position of key in kPageSpanFields becomes the PageSpanField value, so "x" gives index 1.
// The enum must follow the table's row order, and an unknown key gives nullopt.
std::optional<PageSpanField> match_page_span_key(std::string_view key) {
  const std::optional<size_t> index = json::find_field(kPageSpanFields, key);
  if (!index) return std::nullopt;
  return static_cast<PageSpanField>(*index);
}

// Uses the struct's snake_case member names, not the camelCase JSON keys, in declaration order.
std::string row_discrepancy_debug(const RowDiscrepancy& d) {
  DebugText t("RowDiscrepancy");
  t.text("transaction_id", d.transaction_id);
  t.unsigned_integer("row_index", d.row_index);
  t.unsigned_integer("page", d.page);
  t.unsigned_integer("line_index", d.line_index);
  t.integer("expected_balance_cents", d.expected_balance_cents);
  t.integer("actual_balance_cents", d.actual_balance_cents);
  t.integer("delta_cents", d.delta_cents);
  t.text("message", d.message);
  return std::move(t).finish();
}

std::string reconciliation_summary_debug(const ReconciliationSummary& s) {
  DebugText t("ReconciliationSummary");
  t.integer("beginning_balance_cents", s.beginning_balance_cents);
  t.integer("total_credits_cents", s.total_credits_cents);
  t.integer("total_debits_cents", s.total_debits_cents);
  t.integer("net_change_cents", s.net_change_cents);
  t.integer("computed_ending_balance_cents", s.computed_ending_balance_cents);
  t.integer("statement_ending_balance_cents", s.statement_ending_balance_cents);
  t.integer("discrepancy_cents", s.discrepancy_cents);
  t.boolean("has_statement_balances", s.has_statement_balances);
  t.boolean("has_running_balance", s.has_running_balance);
  t.boolean("reconciled", s.reconciled);
  // The row list is written by hand after name() adds the separator. Rows are joined by ", "
  // inside brackets, each one nested as its own "RowDiscrepancy { ... }" text, and no rows give
  // "[]".
  t.name("discrepancy_rows");
  t.out += '[';
  for (size_t i = 0; i < s.discrepancy_rows.size(); ++i) {
    if (i > 0) t.out += ", ";
    t.out += row_discrepancy_debug(s.discrepancy_rows[i]);
  }
  t.out += ']';
  t.text("status_message", s.status_message);
  return std::move(t).finish();
}

}  // namespace quorvel::types_json
