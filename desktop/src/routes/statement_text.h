// The text of one statement as the program hands it to the engine: laid out page by page, or as spans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spans/pdf_spans.h"
#include "statement/layout.h"
#include "statement/types.h"
#include "support/jobs.h"
#include "support/progress.h"

namespace quorvel::pdf_ocr {

// A text layer the content-stream reader read and laid out as it went has `pages` and no spans; every other
// route's text has its spans in `extraction`. The extraction's other fields are set as always.
struct StatementText {
  PdfSpanExtraction extraction;
  std::optional<std::vector<layout::PageLayout>> pages;
  uint64_t span_count = 0;  // of the route that read the text
};

// The text of a route that reads spans.
[[nodiscard]] StatementText text_of_spans(PdfSpanExtraction extraction);

// The warning for a page whose content did not decode to its end, so that the user knows rows may be missing.
[[nodiscard]] std::string page_read_short_warning(uint32_t page);

// The statement of `text`, given up to the engine, which releases it as it goes; `sink` hears its stages. The
// warnings for the extraction's pages_read_short come first among the statement's warnings.
[[nodiscard]] types::StatementResult parse_statement_text(StatementText&& text, std::string_view file_name,
                                                          const jobs::Runner& runner,
                                                          const progress::Sink& sink = {});

}  // namespace quorvel::pdf_ocr
