// The JSON form of the statement records, their readers, and the debug texts of the reconciliation records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"
#include "support/json.h"
#include "support/result.h"

namespace quorvel::types_json {

// Writers: one compact JSON object per record, keys in declaration order, absent optional values as null.
void write_page_span(json::Writer& writer, const types::PageSpan& span);
void write_statement_metadata(json::Writer& writer, const types::StatementMetadata& metadata);
void write_transaction(json::Writer& writer, const types::Transaction& transaction);
void write_row_discrepancy(json::Writer& writer, const types::RowDiscrepancy& row);
void write_reconciliation_summary(json::Writer& writer, const types::ReconciliationSummary& summary);
void write_statement_result(json::Writer& writer, const types::StatementResult& statement);

[[nodiscard]] std::string page_span_json(const types::PageSpan& span);
[[nodiscard]] std::string page_span_list_json(const std::vector<types::PageSpan>& spans);
[[nodiscard]] std::string statement_metadata_json(const types::StatementMetadata& metadata);
[[nodiscard]] std::string transaction_json(const types::Transaction& transaction);
[[nodiscard]] std::string transaction_list_json(const std::vector<types::Transaction>& transactions);
[[nodiscard]] std::string row_discrepancy_json(const types::RowDiscrepancy& row);
[[nodiscard]] std::string reconciliation_summary_json(const types::ReconciliationSummary& summary);
[[nodiscard]] std::string statement_result_json(const types::StatementResult& statement);

// Readers of one value at the reader's position (for use inside larger documents).
[[nodiscard]] Status read_page_span(json::Reader& reader, types::PageSpan& span);
[[nodiscard]] Status read_page_span_list(json::Reader& reader, std::vector<types::PageSpan>& spans);
[[nodiscard]] Status read_statement_metadata(json::Reader& reader, types::StatementMetadata& metadata);
[[nodiscard]] Status read_transaction(json::Reader& reader, types::Transaction& transaction);
[[nodiscard]] Status read_transaction_list(json::Reader& reader, std::vector<types::Transaction>& transactions);
[[nodiscard]] Status read_row_discrepancy(json::Reader& reader, types::RowDiscrepancy& row);
[[nodiscard]] Status read_reconciliation_summary(json::Reader& reader, types::ReconciliationSummary& summary);
[[nodiscard]] Status read_statement_result(json::Reader& reader, types::StatementResult& statement);
[[nodiscard]] Status read_bank_profile(json::Reader& reader, types::BankProfile& profile);
[[nodiscard]] Status read_direction(json::Reader& reader, types::TransactionDirection& direction);

// Readers of whole JSON texts; the error text ends with " at line L column C".
[[nodiscard]] Result<std::vector<types::PageSpan>> parse_page_span_list(std::string_view json_text);
[[nodiscard]] Result<types::StatementMetadata> parse_statement_metadata(std::string_view json_text);
[[nodiscard]] Result<types::Transaction> parse_transaction(std::string_view json_text);
[[nodiscard]] Result<std::vector<types::Transaction>> parse_transaction_list(std::string_view json_text);
[[nodiscard]] Result<types::RowDiscrepancy> parse_row_discrepancy(std::string_view json_text);
[[nodiscard]] Result<types::ReconciliationSummary> parse_reconciliation_summary(std::string_view json_text);
[[nodiscard]] Result<types::StatementResult> parse_statement_result(std::string_view json_text);

// The PageSpan field an object key names (exact, case-sensitive); nothing for a key whose value is skipped.
enum class PageSpanField : uint8_t { page, x, y, width, height, text };
[[nodiscard]] std::optional<PageSpanField> match_page_span_key(std::string_view key);

// Single-line debug texts: `RowDiscrepancy { transaction_id: "tx-0001", row_index: 0, ... }`.
[[nodiscard]] std::string row_discrepancy_debug(const types::RowDiscrepancy& row);
[[nodiscard]] std::string reconciliation_summary_debug(const types::ReconciliationSummary& summary);

}  // namespace quorvel::types_json
