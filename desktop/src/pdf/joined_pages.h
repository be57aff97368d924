// The document's result from its pages' outcomes: every page's spans or layout in page order, or the error of
// the first page that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content_stream_reader.h"
#include "pdf/page_outcome.h"
#include "pdf/reading_budget.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

[[nodiscard]] Result<PdfSpanExtraction> joined_spans(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                                     const std::string& pdf_path, const ReadingBudget& budget);
[[nodiscard]] Result<PdfPageLayouts> joined_layouts(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                                    const std::string& pdf_path, const ReadingBudget& budget);

}  // namespace quorvel::pdf_ocr
