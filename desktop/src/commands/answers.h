// The answers of the parse, save-export, OCR and runtime-information commands, and their compact JSON.
#pragma once

#include <cstdint>
#include <string>

#include "spans/pdf_spans.h"
#include "statement/types.h"

namespace quorvel::commands {

// Spans that the page sent carry this engine identifier, which no extraction route uses.
inline constexpr std::string_view kPageSpansEngine = "native_engine";

struct NativeParseResponse {
  types::StatementResult statement;
  std::string extraction_engine;
  bool used_ocr = false;
  uint64_t span_count = 0;   // spans handed to the parser
  uint64_t duration_ms = 0;  // from the start of the command to the end of parsing, monotonic clock
};

struct NativeSaveExportReceipt {
  std::string format;       // trimmed and ASCII-lowered, as matched
  std::string output_path;  // trimmed, as written
  std::string filename;     // the writer's proposed name, not taken from the path
  uint64_t byte_size = 0;
  std::string sha256;  // of the bytes written, lower-case hex
  uint64_t exported_count = 0;
  uint64_t total_count = 0;
};

struct DesktopRuntimeInfo {
  std::string app_name;
  std::string version;
  std::string engine_version;
  std::string os;
  std::string arch;
  std::string ocr_engine;
};

// The fixed facts of this program: name, version, engine, the system and architecture it was built for, and
// the OCR that really runs.
[[nodiscard]] DesktopRuntimeInfo desktop_runtime_info();

// Compact JSON, keys in the order of the records: statement, extractionEngine, usedOcr, spanCount, durationMs;
// format, outputPath, filename, byteSize, sha256, exportedCount, totalCount; appName, version, engineVersion,
// os, arch, ocrEngine; and for an extraction spans, pageCount, engine, usedOcr, vectorSpanCount.
[[nodiscard]] std::string parse_response_json(const NativeParseResponse& response);
[[nodiscard]] std::string save_receipt_json(const NativeSaveExportReceipt& receipt);
[[nodiscard]] std::string runtime_info_json(const DesktopRuntimeInfo& info);
[[nodiscard]] std::string span_extraction_json(const pdf_ocr::PdfSpanExtraction& extraction);

}  // namespace quorvel::commands
