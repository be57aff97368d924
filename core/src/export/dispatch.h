// The one place where a format identifier chooses an export writer: for the page, the save command and the
// watch folder alike. Each caller names its own files; this gives the bytes and the writer's proposals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "statement/types.h"
#include "support/result.h"

namespace quorvel::exporter {

enum class ExportFormat : uint8_t { qbo, iif, standard_csv, xero_csv, xlsx };

// The format an identifier names: "qbo", "iif", "csv" or "standard_csv", "xero" or "xero_csv", "xlsx", with
// ASCII letters in any case. Nothing is trimmed; any other text names no format.
[[nodiscard]] std::optional<ExportFormat> format_from_id(std::string_view id);

// QBO, IIF and both CSVs are text files; the workbook is a binary package.
[[nodiscard]] bool is_text_format(ExportFormat format);

// One statement written in one format: the file's bytes (UTF-8 text for the text formats) and what the writer
// proposes for it.
struct ExportedFile {
  std::string bytes;
  std::string filename;
  std::string mime_type;
  uint64_t exported_count = 0;
  uint64_t total_count = 0;
};

// The text writers never fail; the workbook fails only for a package too large for a ZIP archive (4 GiB),
// with the writer's message.
[[nodiscard]] Result<ExportedFile> export_statement(const types::StatementResult& statement, ExportFormat format);

}  // namespace quorvel::exporter
