// The one caller of the PDF/recognition bridge: hands it a path and turns its JSON answer into a span extraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spans/pdf_spans.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// A bridge payload function (a PDF path, NUL-terminated UTF-8, in; newly allocated JSON text out) and the
// function that releases its texts.
using BridgeFunction = char* (*)(const char* pdf_path);
using BridgeRelease = void (*)(char* json_text);
// The same over a PDF in memory: its name for messages (NUL-terminated UTF-8), its bytes and their length.
using BridgeMemoryFunction = char* (*)(const char* pdf_name, const char* pdf_bytes, size_t length);
// The same, asking `stop_requested` between pages whether to end early.
using BridgeStoppableMemoryFunction = char* (*)(const char* pdf_name, const char* pdf_bytes, size_t length,
                                                int (*stop_requested)());

// A bridge answer as the client reads it: every key optional, "error" null meaning no error.
struct BridgeAnswer {
  std::vector<types::PageSpan> spans;
  uint32_t page_count = 0;
  std::string engine;
  std::optional<std::string> error;
  bool operator==(const BridgeAnswer&) const = default;
};

// Reads a whole answer text: an object (or the array of its four values); unknown keys skipped, a repeated
// key, a wrong type or anything but white space after it make it unreadable. The error is the JSON reader's
// message with its position.
[[nodiscard]] Result<BridgeAnswer> read_bridge_answer(std::string_view json_text);

// Calls `function` with `pdf_path` on this thread and releases its text with `release` exactly once, before
// the answer is read. `used_ocr` becomes the result's usedOcr; vectorSpanCount is the span count of a text-layer
// answer and 0 for a recognition answer. An answer carrying an error fails with that error text.
[[nodiscard]] Result<PdfSpanExtraction> call_bridge(BridgeFunction function, BridgeRelease release,
                                                    const std::string& pdf_path, bool used_ocr);
// The same with the bytes of a PDF already read; its path, as UTF-8 with U+FFFD for what is not, names it.
[[nodiscard]] Result<PdfSpanExtraction> call_bridge(BridgeMemoryFunction function, BridgeRelease release,
                                                    const PdfInMemory& pdf, bool used_ocr);

}  // namespace quorvel::pdf_ocr
