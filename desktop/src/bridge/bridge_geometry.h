// How the bridge turns the PDF service's word boxes and the recogniser's word boxes into page spans.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bridge/poppler_pdf.h"
#include "bridge/tesseract_ocr.h"
#include "spans/render_bound.h"
#include "statement/types.h"

namespace quorvel::bridge {

// Text runs of one page: characters join a run until white space, a gap of more than 4.5 points to the right,
// a step of more than 6 points back to the left, or a baseline more than 3.5 points away. A span sits at the
// run's left edge and vertical middle (measured from the top), at least 8 points tall.
[[nodiscard]] std::vector<types::PageSpan> text_run_spans(const poppler_pdf::PageText& page, uint32_t page_number);

// The page size a recognised page is measured in: the service's width and height, 612 x 792 in place of a
// side that is not a positive finite number.
[[nodiscard]] poppler_pdf::PageSize ocr_page_size(const std::optional<poppler_pdf::PageSize>& reported);

// The largest bitmap a page may be rendered into for recognition.
inline constexpr double kMaxRenderPixels = pdf_ocr::kMaxRenderPixels;
// 300 dots per inch, or the resolution at which the page's bitmap stays within kMaxRenderPixels, so that a
// hostile page size cannot exhaust memory.
[[nodiscard]] double ocr_resolution(const poppler_pdf::PageSize& page);

// Spans of recognised words on a page image of `image_width` x `image_height` pixels showing a page of
// `page` points: one per word with a box, at its left edge and the top of its line's box (its own top when the
// line has no box), at least 1 point wide and 6 points tall; a line none of whose words gave a span gives one
// span of its whole text and box. A dash before an amount becomes its minus sign and a month's name split in
// two is joined (recognised_text.h).
[[nodiscard]] std::vector<types::PageSpan> recognised_spans(const std::vector<tesseract_ocr::RecognisedLine>& lines,
                                                            uint32_t page_number, uint32_t image_width,
                                                            uint32_t image_height, const poppler_pdf::PageSize& page);

}  // namespace quorvel::bridge
