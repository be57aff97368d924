// The in-page engine's entry points as plain functions over JSON texts, shared by the WebAssembly build and tests.
#pragma once

#include <string>
#include <string_view>

#include "export/export_common.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::page_engine {

// Each function reads its JSON argument with the statement readers and fails only on unreadable input, with
// the reader's message (position included) behind a prefix naming what was expected. None keeps state.

// A list of spans and the file name to a parsed, reconciled statement.
[[nodiscard]] Result<std::string> parse_statement_spans(std::string_view spans_json, std::string_view file_name);

// A statement after the page changed it: directions follow the amounts' signs, FITIDs and the reconciliation
// are computed afresh; everything else stays as given.
[[nodiscard]] types::StatementResult recheck_statement(types::StatementResult statement);
[[nodiscard]] Result<std::string> reconcile_statement_json(std::string_view statement_json);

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
