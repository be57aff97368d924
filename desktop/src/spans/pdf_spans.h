// The positioned text of one PDF as every span route returns it, and the rounding all routes share.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {

inline constexpr const char* kEngineContentStream = "pdf_vector";
inline constexpr const char* kEngineTesseract = "tesseract_tsv";

struct PdfSpanExtraction {
  std::vector<types::PageSpan> spans;  // pages ascending, within a page in the route's own order
  uint32_t page_count = 0;
  std::string engine;
  bool used_ocr = false;
  uint64_t vector_span_count = 0;  // spans taken from the text layer; 0 for every OCR result
  // Pages, ascending, whose content did not decode to its end: their spans are only what could be read.
  std::vector<uint32_t> pages_read_short{};
  bool operator==(const PdfSpanExtraction&) const = default;
};

// A PDF read into memory once. Every route given one reads `bytes` and never opens the file again, so that what
// was read (and hashed) is what is parsed; `path` only names the PDF in messages.
struct PdfInMemory {
  std::string path;
  std::string bytes;
};

// The printable test of the text layer looks at this many spans, the first in page order.
inline constexpr size_t kPrintableTestSpans = 80;

// Characters (Unicode scalar values) of some text, and how many of them are printable ASCII, tab, line feed,
// form feed, carriage return or space.
struct PrintableTally {
  uint64_t characters = 0;
  uint64_t printable = 0;
};

inline PrintableTally printable_tally(std::string_view text) {
  PrintableTally tally;
  for (size_t offset = 0; offset < text.size();) {
    const text::Decoded decoded = text::decode_utf8(text, offset);
    offset += decoded.length;
    const char32_t c = decoded.code_point;
    ++tally.characters;
    if ((c >= 0x21 && c <= 0x7E) || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20) ++tally.printable;
  }
  return tally;
}

// The text passes when its characters are more than 84 percent printable, in whole percent rounded down; text
// without a character does not.
inline bool passes_printable_test(const PrintableTally& tally) {
  return tally.characters != 0 && tally.printable * 100 / tally.characters > 84;
}

// Coordinates are kept to two decimals, halves away from zero (10.125 -> 10.13, -2.125 -> -2.13).
inline double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace quorvel::pdf_ocr
