// Page content decoded away from the document, so that pages can be decoded on several threads at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pdf/content_operations.h"
#include "pdf/reading_budget.h"

namespace quorvel::pdf_ocr {

// Appends a page's stored content streams to `out` as the document's route would give them: each decoded, a
// line break between two; what inflating adds is charged to `budget`. False when a deflated stream is not
// exactly one clean zlib stream (truncated, damaged, bytes after its end), when `out` would grow past `bound`
// bytes or when the budget runs out; the page then takes the document's route, which knows how to recover or
// says why it cannot. Safe on several threads at once; lets std::bad_alloc through.
[[nodiscard]] bool join_stored_content(const std::vector<StoredContent>& streams, size_t bound, std::string& out,
                                       ReadingBudget& budget);

}  // namespace quorvel::pdf_ocr
