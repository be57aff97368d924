// The in-page engine's entry points as plain functions over JSON texts, shared by the WebAssembly build and tests.
#include "page/page_engine.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/dispatch.h"
#include "export/export_xlsx.h"
#include "reconcile/merge.h"
#include "reconcile/reconcile.h"
#include "pipeline/engine.h"
#include "statement/fitids.h"
#include "statement/types_json.h"
#include "support/json.h"
#include "support/text.h"

namespace quorvel::page_engine {
namespace {

// Joins a fixed label to a reader or exporter message, so callers see what input was expected
// before the detail.
Error prefixed(std::string_view prefix, const std::string& message) { return Error{std::string(prefix) + message}; }

Status read_statement_list(json::Reader& reader, std::vector<types::StatementResult>& statements) {
  return json::read_list(reader, statements, types_json::read_statement_result);
}

// Shared label for every entry point that reads a single StatementResult.
constexpr std::string_view kInvalidStatement = "Invalid StatementResult JSON: ";

// The keys every export result shares, after its content.
void write_export_tail(json::Writer& w, const std::string& filename, const std::string& mime_type,
                       uint64_t exported_count, uint64_t total_count) {
  // Written after the content key, so text and binary answers end with the same four keys in this
  // order.
  w.key("filename");
  w.string(filename);
  w.key("mimeType");
  w.string(mime_type);
  w.key("exportedCount");
  w.unsigned_integer(exported_count);
  w.key("totalCount");
  w.unsigned_integer(total_count);
}

// One correction of a re-check session: the row at `index` replaced by `transaction`.
struct RowChange {
  // Position in the kept list; it must be below the list's length when the corrections are
  // applied.
  uint64_t index = 0;
  types::Transaction transaction;
};

// Metadata stays empty when the key is absent or null, which both mean the kept metadata is left
// unchanged.
struct StatementChanges {
  std::optional<types::StatementMetadata> metadata;
  std::vector<RowChange> rows;
};

// Both keys must be present for a row change to be read.
constexpr std::array<json::Field<RowChange>, 2> kRowChangeFields{{
    {"index", json::Presence::required, [](json::Reader& r, RowChange& c) { return r.read_u64(c.index); }},
    {"transaction", json::Presence::required,
     [](json::Reader& r, RowChange& c) { return types_json::read_transaction(r, c.transaction); }},
}};

Status read_row_change(json::Reader& reader, RowChange& change) {
  return json::read_record(reader, change, "struct RowChange with 2 elements", kRowChangeFields);
}

// A null value is consumed and leaves the optional empty; anything else is read as metadata into a
// freshly emplaced value.
Status read_optional_metadata(json::Reader& reader, std::optional<types::StatementMetadata>& metadata) {
  const Result<bool> null = reader.read_null();
  if (!null) return Error{null.error()};
  if (*null) return ok_status();
  metadata.emplace();
  return types_json::read_statement_metadata(reader, *metadata);
}

// Rows are required, even if empty; metadata may be left out.
constexpr std::array<json::Field<StatementChanges>, 2> kStatementChangesFields{{
    {"metadata", json::Presence::optional,
     [](json::Reader& r, StatementChanges& c) { return read_optional_metadata(r, c.metadata); }},
    {"rows", json::Presence::required,
     [](json::Reader& r, StatementChanges& c) { return json::read_list(r, c.rows, read_row_change); }},
}};

Status read_statement_changes(json::Reader& reader, StatementChanges& changes) {
  return json::read_record(reader, changes, "struct StatementChanges with 2 elements", kStatementChangesFields);
}

// Same {index, transaction} shape the corrections arrive in, so the page reads answers in the form
// it sends.
void write_row_change(json::Writer& w, uint64_t index, const types::Transaction& transaction) {
  w.begin_object();
  w.key("index");
  w.unsigned_integer(index);
  w.key("transaction");
  types_json::write_transaction(w, transaction);
  w.end_object();
}

}  // namespace

// Only the span list can fail to read; parsing itself always yields a statement, which is written
// straight to JSON.
Result<std::string> parse_statement_spans(std::string_view spans_json, std::string_view file_name) {
  Result<std::vector<types::PageSpan>> spans = types_json::parse_page_span_list(spans_json);
  if (!spans) return prefixed("Invalid PageSpan JSON: ", spans.error());
  return types_json::statement_result_json(engine::parse_statement_native(*spans, file_name));
}

// Taken by value, so the caller's statement is untouched. Directions come first, then FITIDs from
// date, amount and description, and the reconciliation last, over the rows as they now stand.
types::StatementResult recheck_statement(types::StatementResult statement) {
  for (types::Transaction& row : statement.transactions) row.direction = types::direction_for_amount(row.amount_cents);
  fitids::assign_fitids(statement.transactions);
  statement.reconciliation = reconcile::reconcile_transactions(statement.metadata, statement.transactions);
  return statement;
}

Result<std::string> reconcile_statement_json(std::string_view statement_json) {
  Result<types::StatementResult> statement = types_json::parse_statement_result(statement_json);
  if (!statement) return prefixed(kInvalidStatement, statement.error());
  return types_json::statement_result_json(recheck_statement(std::move(statement).value()));
}

Result<std::string> open_recheck_session(RecheckSession& session, std::string_view statement_json) {
  // Resetting before parsing is what leaves the session closed when the statement cannot be read.
  session = RecheckSession{};
  Result<types::StatementResult> statement = types_json::parse_statement_result(statement_json);
  if (!statement) return prefixed(kInvalidStatement, statement.error());
  session.statement = recheck_statement(std::move(statement).value());
  // The tally is built from the re-checked rows, so later corrections count occurrences against
  // the same FITIDs the answer carries.
  session.tally = fitids::tally_fitids(session.statement.transactions);
  session.open = true;
  return types_json::statement_result_json(session.statement);
}

Result<std::string> open_recheck_session_from_spans(RecheckSession& session, std::string_view spans_json,
                                                   std::string_view file_name) {
  session = RecheckSession{};
  Result<std::vector<types::PageSpan>> spans = types_json::parse_page_span_list(spans_json);
  if (!spans) return prefixed("Invalid PageSpan JSON: ", spans.error());
  types::StatementResult statement = engine::parse_statement_native(*spans, file_name);
  // Serialised before the statement may be moved into the session, so the answer is the parser's
  // output either way.
  std::string answer = types_json::statement_result_json(statement);
  // A correction re-checks only the rows it changes, so the rows kept must be what a whole re-check leaves
  // them: the parser gives every row its direction and FITID as the re-check does, and where it ever did not,
  // the session stays closed and the first correction takes the whole way.
  if (recheck_statement(statement).transactions == statement.transactions) {
    session.tally = fitids::tally_fitids(statement.transactions);
    session.statement = std::move(statement);
    session.open = true;
  }
  return answer;
}

Result<std::string> update_recheck_session(RecheckSession& session, std::string_view changes_json) {
  if (!session.open) return Error{"No statement is kept for corrections"};
  Result<StatementChanges> changes = json::read_document(changes_json, read_statement_changes);
  if (!changes) return prefixed("Invalid statement changes JSON: ", changes.error());
  std::vector<types::Transaction>& rows = session.statement.transactions;
  std::vector<size_t> changed;
  changed.reserve(changes->rows.size());
  for (const RowChange& change : changes->rows) {
    // Every index is checked before anything is applied, so one bad position fails the call with
    // the session unchanged.
    if (change.index >= rows.size()) {
      return Error{"Invalid statement changes: row " + std::to_string(change.index) + " is beyond the " +
                   std::to_string(rows.size()) + " rows kept"};
    }
    changed.push_back(static_cast<size_t>(change.index));
  }

  // What recheck_statement does over the whole list, for the rows it can change: the given rows' directions,
  // the FITIDs the given rows move, and the reconciliation, which depends on every row.
  if (changes->metadata) session.statement.metadata = std::move(*changes->metadata);
  // If an index appears twice, the later change is the one the row keeps.
  for (RowChange& change : changes->rows) {
    types::Transaction& row = rows[static_cast<size_t>(change.index)];
    row = std::move(change.transaction);
    row.direction = types::direction_for_amount(row.amount_cents);
  }
  // Returns, ascending, the positions of rows whose FITIDs it recomputed against the session
  // tally; these are the rows the answer lists.
  const std::vector<size_t> renewed = fitids::reassign_fitids(session.tally, rows, changed);
  // Uses the possibly replaced metadata, which is why the metadata is assigned before the rows are
  // applied.
  session.statement.reconciliation = reconcile::reconcile_transactions(session.statement.metadata, rows);

  // The answer is built field by field rather than as a whole StatementResult, so its size follows
  // the number of renewed rows, not the statement.
  json::Writer w;
  w.begin_object();
  w.key("metadata");
  types_json::write_statement_metadata(w, session.statement.metadata);
  w.key("rows");
  w.begin_array();
  // Every given row is among the renewed ones.
  for (const size_t row : renewed) write_row_change(w, row, rows[row]);
  w.end_array();
  w.key("reconciliation");
  types_json::write_reconciliation_summary(w, session.statement.reconciliation);
  w.end_object();
  return std::move(w).text();
}

// Any unreadable element fails the whole list; the merge itself returns no error.
Result<std::string> merge_statements_json(std::string_view statements_json) {
  const Result<std::vector<types::StatementResult>> statements =
      json::read_document(statements_json, read_statement_list);
  if (!statements) return prefixed("Invalid StatementResult[] JSON: ", statements.error());
  return merge::statement_merge_result_json(merge::merge_statements(*statements));
}

Result<std::string> export_statement_text(std::string_view statement_json, std::string_view format) {
  const Result<types::StatementResult> statement = types_json::parse_statement_result(statement_json);
  if (!statement) return prefixed(kInvalidStatement, statement.error());
  // The page asks for the workbook through its own entry point; here only the text formats are accepted.
  const std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(format);
  // A known id that is not a text format is refused with the same message as an unknown one,
  // showing the id in ASCII lower case.
  if (!chosen || !exporter::is_text_format(*chosen)) {
    return Error{"Unsupported text export format '" + text::ascii_lower(format) + "'"};
  }
  Result<exporter::ExportedFile> file = exporter::export_statement(*statement, *chosen);
  // Exporter errors pass through without a prefix.
  if (!file) return Error{file.error()};
  // The exported file's bytes become the text content; its name, type and counts are carried
  // across unchanged.
  return export_text_result_json(exporter::ExportTextResult{std::move(file->bytes), std::move(file->filename),
                                                            std::move(file->mime_type), file->exported_count,
                                                            file->total_count});
}

// Content is written as a JSON string ahead of the shared keys.
std::string export_text_result_json(const exporter::ExportTextResult& result) {
  json::Writer w;
  w.begin_object();
  w.key("content");
  w.string(result.content);
  write_export_tail(w, result.filename, result.mime_type, result.exported_count, result.total_count);
  w.end_object();
  return std::move(w).text();
}

std::string export_binary_result_json(const exporter::ExportBinaryResult& result) {
  json::Writer w;
  w.begin_object();
  w.key("bytes");
  w.begin_array();
  // Each byte becomes its own decimal number, so an n-byte package is an n-element array of values
  // 0 to 255.
  for (const uint8_t byte : result.bytes) w.unsigned_integer(byte);
  w.end_array();
  write_export_tail(w, result.filename, result.mime_type, result.exported_count, result.total_count);
  w.end_object();
  return std::move(w).text();
}

// Reads the statement as the text export does, then builds the workbook from it.
Result<exporter::ExportBinaryResult> export_statement_xlsx(std::string_view statement_json) {
  const Result<types::StatementResult> statement = types_json::parse_statement_result(statement_json);
  if (!statement) return prefixed(kInvalidStatement, statement.error());
  Result<exporter::ExportBinaryResult> workbook = exporter::export_xlsx(*statement);
  // The workbook's only failure is the ZIP size limit, and its message naming the refusing archive
  // step follows this prefix.
  if (!workbook) return prefixed("WASM serialization error: ", workbook.error());
  return workbook;
}

}  // namespace quorvel::page_engine
