// Page outcomes: what a page read by the document gave, and the reader's error texts.
#include "pdf/page_outcome.h"

#include <algorithm>
#include <new>

#include "pdf/page_span_collector.h"
#include "support/stop_request.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

// Whole mebibytes, rounded down by the shift: 5,000,000 bytes reads "4 MiB".
std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Saturates instead of wrapping, so a count over 4 GiB reports UINT32_MAX rather than a small
// number.
uint32_t clamped(uint64_t count) { return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)); }

}  // namespace

std::string over_budget_text(const ReadingBudget& budget) {
  return "reading its text needs more than the " + mebibytes(budget.limit()) +
         " of memory allowed for reading one document";
}

// page_number is 1-based, as the caller passes index + 1.
std::string failure_text(PageFailure failure, uint32_t page_number, const ReadingBudget& budget) {
  const std::string page = std::to_string(page_number);
  switch (failure) {
    case PageFailure::too_large:
      return "page " + page + " draws more than " + mebibytes(kMaxPageContentBytes) + " of content once decoded";
    case PageFailure::over_budget:
      return over_budget_text(budget) + " (page " + page + ")";
    case PageFailure::out_of_memory:
      return "out of memory while reading page " + page;
    case PageFailure::unreadable:
      return "page " + page + " could not be read";
    case PageFailure::too_many_forms:
      return "page " + page + " draws forms more than " + std::to_string(kMaxFormDrawsPerPage) + " times";
    case PageFailure::stopped:
      return stop_request::kStopped;
  }
  // Reached only by a value outside the enumerators.
  return "";
}

// The path is passed through text::sanitize_utf8 before it is quoted in the message.
std::string load_error(const std::string& pdf_path, const std::string& message) {
  return "Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + message;
}

// Marks the page as having given spans, then keeps either whole PageSpans with their own text
// copies or, for a layout, the span count, the printable tallies and the page's laid-out lines.
void keep_page(Keeping& keeping, uint32_t page, PageText& text, PageOutcome& outcome) {
  outcome.state = PageOutcome::State::spans;
  switch (keeping.what()) {
    case Keep::spans:
      outcome.spans.reserve(text.spans.size());
      for (const PageText::Span& span : text.spans) {
        const Placement& placed = span.placed;
        outcome.spans.push_back(
            types::PageSpan{page, placed.x, placed.y, placed.width, placed.height, std::string(text.text_of(span))});
      }
      return;
    case Keep::layout: {
      outcome.span_count = text.spans.size();
      // Tallies only for pages at or before the first page known to hold kPrintableTestSpans
      // spans, and never more than that many per page; e.g. with the limit at 50, a page of 30
      // spans tallies 30.
      const size_t tallied = keeping.tallies_wanted(page) ? std::min(text.spans.size(), kPrintableTestSpans) : 0;
      // Reported after the decision above, so a page that fills the test itself still keeps its
      // own tallies; later pages read afterwards skip theirs.
      keeping.page_holds(page, text.spans.size());
      outcome.first_tallies.reserve(tallied);
      for (size_t i = 0; i < tallied; ++i) {
        const PrintableTally tally = printable_tally(text.text_of(text.spans[i]));
        outcome.first_tallies.emplace_back(clamped(tally.characters), clamped(tally.printable));
      }
      // views is reused from page to page; clearing keeps its capacity and drops the previous
      // page's entries.
      text.views.clear();
      text.views.reserve(text.spans.size());
      for (const PageText::Span& span : text.spans) {
        const Placement& placed = span.placed;
        text.views.push_back(layout::SpanView{placed.x, placed.y, placed.width, placed.height, text.text_of(span)});
      }
      outcome.layout = layout::lay_out_page(page, text.views);
      return;
    }
  }
}

PageOutcome failed_page(PageFailure failure) {
  PageOutcome outcome;
  outcome.state = PageOutcome::State::failed;
  outcome.failure = failure;
  return outcome;
}

// Reads the page at 0-based `index` through a span collector, charging the budget. A stop request
// is checked before the read's result, so a stopped page always reports `stopped`, whatever else
// happened.
PageOutcome document_page_outcome(PdfDocument& document, uint32_t index, PageFrame frame, ReadingBudget& budget,
                                  Keeping& keeping, PageText& text) {
  try {
    PageSpanCollector collector(index + 1, frame, 0, budget, document.page_fonts(index), text);
    const ContentRead read = document.read_operations(index, collector);
    const bool within_budget = collector.finish();
    if (collector.stopped()) return failed_page(PageFailure::stopped);
    PageOutcome outcome;
    switch (read) {
      case ContentRead::read:
      case ContentRead::read_short:
        // A page whose content read fully but whose spans passed the budget is still a failure;
        // its spans are not kept.
        if (!within_budget) return failed_page(PageFailure::over_budget);
        keep_page(keeping, index + 1, text, outcome);
        outcome.read_short = read == ContentRead::read_short;
        return outcome;
      case ContentRead::unsplittable:
        // Losing the page without a word would report a statement with rows missing as read.
        return failed_page(within_budget ? PageFailure::unreadable : PageFailure::over_budget);
      case ContentRead::too_large:
        return failed_page(PageFailure::too_large);
      case ContentRead::over_budget:
        return failed_page(PageFailure::over_budget);
      case ContentRead::too_many_forms:
        return failed_page(PageFailure::too_many_forms);
    }
    // Reached only by a ContentRead value outside the enumerators.
    return failed_page(PageFailure::out_of_memory);
  } catch (const std::bad_alloc&) {
    // Allocation failure after the shared budget ran out is blamed on the budget; otherwise the
    // system is out of memory.
    return failed_page(budget.exhausted() ? PageFailure::over_budget : PageFailure::out_of_memory);
  }
}

}  // namespace quorvel::pdf_ocr
