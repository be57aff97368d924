// What reading one page gave the document: its spans or layout, or why it stops the document.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pdf/page_text.h"
#include "pdf/qpdf_document.h"
#include "pdf/reading_budget.h"
#include "spans/pdf_spans.h"
#include "statement/layout.h"
#include "statement/types.h"

namespace quorvel::pdf_ocr {

// Why a page stopped the document.
enum class PageFailure : uint8_t { too_large, over_budget, out_of_memory, unreadable, too_many_forms, stopped };

[[nodiscard]] std::string over_budget_text(const ReadingBudget& budget);
// The reason of the reader's error for page `page_number` (from 1).
[[nodiscard]] std::string failure_text(PageFailure failure, uint32_t page_number, const ReadingBudget& budget);
// The reader's error: "Failed to load PDF '<path>': <message>".
[[nodiscard]] std::string load_error(const std::string& pdf_path, const std::string& message);

// What a reading keeps of each page.
enum class Keep : uint8_t { spans, layout };

// What a reading keeps, and of which pages it keeps the printable test's tallies: the test looks at the
// document's first kPrintableTestSpans spans, so no page after one that holds that many is looked at. Pages may
// be kept on several threads at once.
class Keeping {
 public:
  explicit Keeping(Keep what) : what_(what) {}
  Keeping(const Keeping&) = delete;
  Keeping& operator=(const Keeping&) = delete;

  [[nodiscard]] Keep what() const { return what_; }
  [[nodiscard]] bool tallies_wanted(uint32_t page) const { return page <= covering_.load(std::memory_order_relaxed); }
  void page_holds(uint32_t page, size_t spans) {
    if (spans < kPrintableTestSpans) return;
    uint32_t covering = covering_.load(std::memory_order_relaxed);
    while (page < covering && !covering_.compare_exchange_weak(covering, page, std::memory_order_relaxed)) {
    }
  }

 private:
  const Keep what_;
  std::atomic<uint32_t> covering_{UINT32_MAX};  // the first page known to hold the test's spans
};

struct PageOutcome {
  enum class State : uint8_t { spans, document_route, failed };
  State state = State::document_route;
  PageFailure failure = PageFailure::out_of_memory;  // when failed
  PageFrame frame;
  std::vector<types::PageSpan> spans;  // Keep::spans
  layout::PageLayout layout;           // Keep::layout, with the two below
  uint64_t span_count = 0;
  // Of the page's first spans, as many as the printable test might look at; 32 bits hold a span's characters,
  // since a document's text is read within a budget of far less than 4 GiB.
  std::vector<std::pair<uint32_t, uint32_t>> first_tallies;
  bool read_short = false;  // a stream did not decode to its end: the spans are what decoded
};

// Keeps what `keeping` asks of page `page`, read into `text`.
void keep_page(Keeping& keeping, uint32_t page, PageText& text, PageOutcome& outcome);

[[nodiscard]] PageOutcome failed_page(PageFailure failure);

// A page read by the document itself.
[[nodiscard]] PageOutcome document_page_outcome(PdfDocument& document, uint32_t index, PageFrame frame,
                                                ReadingBudget& budget, Keeping& keeping, PageText& text);

}  // namespace quorvel::pdf_ocr
