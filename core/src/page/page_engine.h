// The in-page engine's entry points as plain functions over JSON texts, shared by the WebAssembly build and tests.
#pragma once

#include <string>
#include <string_view>

#include "export/export_common.h"
#include "statement/fitids.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::page_engine {

// Each function reads its JSON argument with the statement readers and fails only on unreadable input, with
// the reader's message (position included) behind a prefix naming what was expected. None keeps state but the
// re-check session's, which lives in the record its caller hands in.

// A list of spans and the file name to a parsed, reconciled statement.
[[nodiscard]] Result<std::string> parse_statement_spans(std::string_view spans_json, std::string_view file_name);

// A statement after the page changed it: directions follow the amounts' signs, FITIDs and the reconciliation
// are computed afresh; everything else stays as given.
[[nodiscard]] types::StatementResult recheck_statement(types::StatementResult statement);
[[nodiscard]] Result<std::string> reconcile_statement_json(std::string_view statement_json);

// The statement the page goes on correcting, kept with what its FITIDs were made from, so that a correction
// of a few rows is re-checked without the whole statement being read and written again.
struct RecheckSession {
  bool open = false;
  types::StatementResult statement;
  fitids::FitidTally tally;
};

// reconcile_statement_json, keeping its answer in `session` (whatever the session held before is dropped; an
// unreadable statement leaves the session closed).
[[nodiscard]] Result<std::string> open_recheck_session(RecheckSession& session, std::string_view statement_json);

// parse_statement_spans, keeping its answer in `session` as open_recheck_session does (unreadable spans leave
// the session closed).
[[nodiscard]] Result<std::string> open_recheck_session_from_spans(RecheckSession& session, std::string_view spans_json,
                                                                  std::string_view file_name);

// Corrections to the kept statement, as JSON {"metadata": StatementMetadata or null for unchanged, "rows":
// [{"index": position, "transaction": Transaction}, ...]}: the kept statement takes them and is re-checked, to
// the same statement recheck_statement gives. The answer is JSON {"metadata", "rows", "reconciliation"}: the
// metadata, every row given and every other row whose FITID may have changed (ascending by index, in the
// same {"index", "transaction"} form), and the new reconciliation; the rest of the statement is as it was. A closed
// session, unreadable corrections or a position beyond the list fail and change nothing.
[[nodiscard]] Result<std::string> update_recheck_session(RecheckSession& session, std::string_view changes_json);

// An array of statements to the merge result.
[[nodiscard]] Result<std::string> merge_statements_json(std::string_view statements_json);

// One of the text formats ("qbo", "iif", "csv"/"standard_csv", "xero"/"xero_csv", any ASCII case, no trimming)
// as an ExportTextResult JSON text.
[[nodiscard]] Result<std::string> export_statement_text(std::string_view statement_json, std::string_view format);
[[nodiscard]] std::string export_text_result_json(const exporter::ExportTextResult& result);

// The audit workbook of a statement, and its JSON form for the page: the package as an array of byte values
// under "bytes", then the keys of ExportBinaryResult.
[[nodiscard]] Result<exporter::ExportBinaryResult> export_statement_xlsx(std::string_view statement_json);
[[nodiscard]] std::string export_binary_result_json(const exporter::ExportBinaryResult& result);

}  // namespace quorvel::page_engine
