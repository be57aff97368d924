// The text layer of a PDF read from its content streams' text operators (engine "pdf_vector").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_spans.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// One span per text-showing operator (Tj, TJ) of every page, positioned where the operator starts, y measured
// from the top of the page. The only error is "Failed to load PDF '<path>': <reader message>"; damage inside
// the document costs spans, never the call.
// Pages whose content is plain Flate or unfiltered are decoded and interpreted on a few threads; the result is
// the same as extract_content_stream_spans_serially's, only sooner.
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path);
// The same over a PDF already read into memory; its path names it in the load error.
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans(const PdfInMemory& pdf);

// The load error of the text-layer routes: "Failed to load PDF '<path>': <reason>".
[[nodiscard]] std::string load_failure_text(std::string_view pdf_path, std::string_view reason);

// The same reading on the calling thread only, every page decoded by the PDF reader itself.
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans_serially(const std::string& pdf_path);

// Appends one span for `text` shown at (x, y) with `font_size` unless the text is only white space. The width
// is an estimate: characters x font size x 0.52.
void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view text, double x, double y,
                       double font_size);

// The bytes of a PDF string as UTF-8 text: UTF-16BE after a FE FF mark (at least 4 bytes), else one Latin-1
// character per byte.
[[nodiscard]] std::string decode_pdf_latin_bytes(std::string_view bytes);

}  // namespace quorvel::pdf_ocr
