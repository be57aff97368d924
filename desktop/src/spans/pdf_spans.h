// The positioned text of one PDF as every span route returns it, and the rounding all routes share.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "statement/types.h"

namespace quorvel::pdf_ocr {

inline constexpr const char* kEngineContentStream = "pdf_vector";
inline constexpr const char* kEngineTesseract = "tesseract_tsv";

struct PdfSpanExtraction {
  std::vector<types::PageSpan> spans;  // pages ascending, within a page in the route's own order
  uint32_t page_count = 0;
  std::string engine;
  bool used_ocr = false;
  uint64_t vector_span_count = 0;  // spans taken from the text layer; 0 for every OCR result
  bool operator==(const PdfSpanExtraction&) const = default;
};

// A PDF read into memory once. Every route given one reads `bytes` and never opens the file again, so that what
// was read (and hashed) is what is parsed; `path` only names the PDF in messages.
struct PdfInMemory {
  std::string path;
  std::string bytes;
};

// Coordinates are kept to two decimals, halves away from zero (10.125 -> 10.13, -2.125 -> -2.13).
inline double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace quorvel::pdf_ocr
