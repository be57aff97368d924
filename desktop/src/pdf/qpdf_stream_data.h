// A stream's data through qpdf: decoded within a bound and the budget, or as stored (a part of the qpdf adapter:
// qpdf_document.h).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <optional>
#include <string>

#include "pdf/qpdf_document.h"
#include "pdf/reading_budget.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

// Why reading a page stopped short of its end for a reason other than damage. Not a std::exception, so that
// no handler of damage below absorbs it.
struct ReadingStopped {
  ContentRead why;
};

// Decoded bytes; the raw bytes when the filters are unknown or the data does not decode at all (content
// stored plain under a filter's name). Data that decodes only part-way (truncated or damaged Flate, say) gives
// what decoded, and `whole`, when given, is set false: qpdf delivers such a prefix as a success and only counts
// a warning, and a page read from it would pass for the whole page. Throws ReadingStopped past `bound` or the budget.
[[nodiscard]] std::string stream_bytes(QPDFObjectHandle stream, size_t bound, ReadingBudget& budget,
                                       bool* whole = nullptr);

// The stored bytes of a stream, unfiltered; nullopt when qpdf cannot deliver them.
[[nodiscard]] std::optional<std::string> stored_bytes(QPDFObjectHandle stream);

// How a stream is stored when its data can be decoded away from the document; nullopt otherwise. True for plain
// Flate, false for unfiltered.
[[nodiscard]] std::optional<bool> plain_deflated(QPDFObjectHandle stream);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
