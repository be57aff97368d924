// The text layer of a PDF read from its content streams' text operators (engine "pdf_vector").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spans/pdf_spans.h"
#include "pdf/reading_budget.h"
#include "statement/layout.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// One span per text-showing operator (Tj, TJ, ' and ") of every page, forms drawn by the page included,
// positioned where the operator starts: the text space's origin through the text and transformation matrices,
// x from the left edge of the page's box and y down from its top edge. The bytes are read through the font
// current at that point, and a show that continues, on the same baseline, where the previous show of its text
// object stopped joins that show's span. A font's widths give the span's width and move the text position. The errors are "Failed to load PDF
// '<path>': <reason>" for a file that cannot be opened, and the same for a document too large to read: past
// the memory budget (kDefaultReadingBudgetBytes unless given), a page past kMaxPageContentBytes or drawing
// forms more than kMaxFormDrawsPerPage times, or memory running out anywhere in the reading. Damage inside the document costs what the PDF reader cannot recover,
// never a whole page in silence: a page whose content cannot be reached or split into operations at all fails
// the call with "Failed to load PDF '<path>': page <n> could not be read", which leaves the page to another
// reader. A page with a stream that does not decode to its end (truncated Flate data, say) gives the spans of
// what decoded and is named in pages_read_short: no reader can read more of it, and none may pass it for whole.
// Pages whose content is plain Flate or unfiltered are decoded and interpreted on a few threads; the result is
// the same as extract_content_stream_spans_serially's, only sooner. A raised stop request of the calling thread
// (stop_request.h) ends the reading between pages and within a page's content, every so many operations, array
// items and string codes, with "Failed to load PDF '<path>': the read was stopped".
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path);
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path,
                                                                     uint64_t budget_bytes);
// The same over a PDF already read into memory; its path names it in the errors.
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans(const PdfInMemory& pdf);

// The same reading on the calling thread only, every page decoded by the PDF reader itself.
[[nodiscard]] Result<PdfSpanExtraction> extract_content_stream_spans_serially(
    const std::string& pdf_path, uint64_t budget_bytes = kDefaultReadingBudgetBytes);

// The same reading with each page laid out (layout::lay_out_page) as soon as it is read, its spans then dropped:
// joined with layout::join_pages the pages give what build_document_layout gives over the spans above. The
// errors, budget included, are those of extract_content_stream_spans, since the spans are charged as if kept.
struct PdfPageLayouts {
  std::vector<layout::PageLayout> pages;  // the pages with text, ascending
  uint32_t page_count = 0;                // as PdfSpanExtraction's
  uint64_t span_count = 0;
  PrintableTally first_spans;  // the characters of the first kPrintableTestSpans spans
  std::vector<uint32_t> pages_read_short{};  // as PdfSpanExtraction's
};
[[nodiscard]] Result<PdfPageLayouts> read_content_stream_layouts(const PdfInMemory& pdf);
[[nodiscard]] Result<PdfPageLayouts> read_content_stream_layouts(const std::string& pdf_path,
                                                                 uint64_t budget_bytes = kDefaultReadingBudgetBytes);

// Counts, without reading any text, what every page's forms draw at every depth, as the reader does before
// it draws a form: the reader's "Failed to load PDF '<path>': page <n> draws forms more than 10000 times" for
// the first page past kMaxFormDrawsPerPage. Routes that hand the document to the PDF service or render it for
// OCR ask this first, since neither stops before the last draw. A document that cannot be opened passes.
[[nodiscard]] Status refuse_form_draws_past_limit(const std::string& pdf_path);
[[nodiscard]] Status refuse_form_draws_past_limit(const PdfInMemory& pdf);

// True for the errors above that say the document is too large to read rather than unreadable: another
// reader of the same file would meet the same size (or, for forms drawn without end, never finish).
[[nodiscard]] bool is_size_limit_error(std::string_view error);

// Appends one span for `text` shown at (x, y) with `font_size` unless the text is only white space. The width
// is an estimate: characters x font size x 0.52.
void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view text, double x, double y,
                       double font_size);
// The same with the width the font gave the text.
void emit_measured_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view text, double x,
                        double y, double width, double font_size);

// The bytes of a PDF string shown without a font, as UTF-8 text: UTF-16BE after a FE FF mark (at least 4
// bytes), else one Latin-1 character per byte; control characters come out as a space (tab, line feed, form
// feed, carriage return) or U+FFFD.
[[nodiscard]] std::string decode_pdf_latin_bytes(std::string_view bytes);

}  // namespace quorvel::pdf_ocr
