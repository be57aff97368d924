// Format identifiers to export writers.
#include "export/dispatch.h"

#include <utility>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "support/text.h"

namespace quorvel::exporter {
namespace {

// Moves the text writer's content into the bytes field; the file name, MIME type and both counts
// pass through unchanged.
ExportedFile from_text(ExportTextResult result) {
  return ExportedFile{std::move(result.content), std::move(result.filename), std::move(result.mime_type),
                      result.exported_count, result.total_count};
}

}  // namespace

std::optional<ExportFormat> format_from_id(std::string_view id) {
  // Lowering first makes "CSV", "Csv" and "csv" all name the standard CSV; surrounding blanks are
  // kept, so " csv" names nothing.
  const std::string lower = text::ascii_lower(id);
  if (lower == "qbo") return ExportFormat::qbo;
  if (lower == "iif") return ExportFormat::iif;
  if (lower == "csv" || lower == "standard_csv") return ExportFormat::standard_csv;
  if (lower == "xero" || lower == "xero_csv") return ExportFormat::xero_csv;
  if (lower == "xlsx") return ExportFormat::xlsx;
  return std::nullopt;
}

bool is_text_format(ExportFormat format) {
  switch (format) {
    case ExportFormat::qbo:
    case ExportFormat::iif:
    case ExportFormat::standard_csv:
    case ExportFormat::xero_csv:
      return true;
    case ExportFormat::xlsx:
      return false;
  }
  // Reached only by a value outside the five enumerators, such as one cast from a stray byte.
  return false;
}

Result<ExportedFile> export_statement(const types::StatementResult& statement, ExportFormat format) {
  switch (format) {
    case ExportFormat::qbo:
      return from_text(export_qbo(statement));
    case ExportFormat::iif:
      return from_text(export_iif(statement));
    case ExportFormat::standard_csv:
      return from_text(export_standard_csv(statement));
    case ExportFormat::xero_csv:
      return from_text(export_xero_csv(statement));
    case ExportFormat::xlsx: {
      Result<ExportBinaryResult> workbook = export_xlsx(statement);
      // The archive writer's message is passed on as it stands.
      if (!workbook) return Error{workbook.error()};
      // The workbook's byte vector is copied into the string field, so text and binary formats
      // reach callers in one shape.
      return ExportedFile{std::string(workbook->bytes.begin(), workbook->bytes.end()), std::move(workbook->filename),
                          std::move(workbook->mime_type), workbook->exported_count, workbook->total_count};
    }
  }
  // As in is_text_format, only an out-of-range enum value gets here.
  return Error{"Unknown export format"};
}

}  // namespace quorvel::exporter
