// Joining the pages' outcomes into the document's spans or layouts.
#include "pdf/joined_pages.h"

#include <iterator>
#include <utility>

namespace quorvel::pdf_ocr {
namespace {

PdfSpanExtraction extraction_of(uint32_t page_count, std::vector<types::PageSpan> spans) {
  PdfSpanExtraction extraction;
  extraction.page_count = page_count;
  extraction.engine = kEngineContentStream;
  extraction.used_ocr = false;
  extraction.vector_span_count = spans.size();
  extraction.spans = std::move(spans);
  return extraction;
}

// The error of the first page that failed, in page order.
Status every_page_read(const std::vector<PageOutcome>& outcomes, const std::string& pdf_path,
                       const ReadingBudget& budget) {
  for (size_t index = 0; index < outcomes.size(); ++index) {
    const PageOutcome& outcome = outcomes[index];
    if (outcome.state == PageOutcome::State::failed) {
      return make_error(load_error(pdf_path, failure_text(outcome.failure, static_cast<uint32_t>(index + 1), budget)));
    }
  }
  // Every charge past the budget fails the page that made it; this only guards that rule.
  if (budget.exhausted()) {
    return make_error(load_error(pdf_path, over_budget_text(budget)));
  }
  return ok_status();
}

std::vector<uint32_t> pages_read_short(const std::vector<PageOutcome>& outcomes) {
  std::vector<uint32_t> pages;
  for (size_t index = 0; index < outcomes.size(); ++index) {
    if (outcomes[index].read_short) pages.push_back(static_cast<uint32_t>(index + 1));
  }
  return pages;
}

}  // namespace

// The spans of every page in order, or the error of the first page that failed.
Result<PdfSpanExtraction> joined_spans(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                       const std::string& pdf_path, const ReadingBudget& budget) {
  if (Status read = every_page_read(outcomes, pdf_path, budget); !read) return Error{read.error()};
  size_t total = 0;
  for (const PageOutcome& outcome : outcomes) {
    if (outcome.state == PageOutcome::State::spans) total += outcome.spans.size();
  }
  std::vector<types::PageSpan> spans;
  spans.reserve(total);
  std::vector<uint32_t> read_short = pages_read_short(outcomes);
  for (PageOutcome& outcome : outcomes) {
    if (outcome.state != PageOutcome::State::spans) continue;
    spans.insert(spans.end(), std::make_move_iterator(outcome.spans.begin()),
                 std::make_move_iterator(outcome.spans.end()));
    std::vector<types::PageSpan>().swap(outcome.spans);  // the page's list goes while the next are joined
  }
  PdfSpanExtraction extraction = extraction_of(page_count, std::move(spans));
  extraction.pages_read_short = std::move(read_short);
  return extraction;
}

// The layout of every page with text in order, or the error of the first page that failed.
Result<PdfPageLayouts> joined_layouts(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                      const std::string& pdf_path, const ReadingBudget& budget) {
  if (Status read = every_page_read(outcomes, pdf_path, budget); !read) return Error{read.error()};
  PdfPageLayouts layouts;
  layouts.page_count = page_count;
  size_t with_text = 0;
  for (const PageOutcome& outcome : outcomes) {
    if (outcome.state == PageOutcome::State::spans && outcome.layout.storage.line_count > 0) ++with_text;
  }
  layouts.pages.reserve(with_text);
  layouts.pages_read_short = pages_read_short(outcomes);
  size_t tallied = 0;
  for (PageOutcome& outcome : outcomes) {
    if (outcome.state != PageOutcome::State::spans) continue;
    for (const auto& [characters, printable] : outcome.first_tallies) {
      if (tallied == kPrintableTestSpans) break;
      layouts.first_spans.characters += characters;
      layouts.first_spans.printable += printable;
      ++tallied;
    }
    layouts.span_count += outcome.span_count;
    if (outcome.layout.storage.line_count > 0) layouts.pages.push_back(std::move(outcome.layout));
    outcome = PageOutcome{};
  }
  return layouts;
}

}  // namespace quorvel::pdf_ocr
