// native_parse_and_reconcile: spans from the page, or a PDF file's spans, to a reconciled statement.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/answers.h"
#include "routes/pdf_ocr.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::commands {

struct ParseArguments {
  std::optional<std::vector<types::PageSpan>> spans;
  std::optional<std::string> file_path;  // used exactly as sent (not trimmed, an empty text not refused)
  std::string file_name;                 // goes into the statement; never taken from the path
  bool force_ocr = false;
  std::optional<std::string> tesseract_path;  // file route only
};

// Spans given (at least one) and no forced OCR: they are parsed as sent, engine "native_engine", and the file is
// not looked at. Otherwise the file's spans by extract_spans_auto, whose error is answered unchanged; without a
// file path "native_parse_and_reconcile requires either non-empty spans or a local filePath".
[[nodiscard]] Result<NativeParseResponse> native_parse_and_reconcile(const ParseArguments& arguments,
                                                                     const pdf_ocr::SpanRoutes& routes);

}  // namespace quorvel::commands
