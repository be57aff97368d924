// The text operators of one page's content interpreted into spans: the transformation and text matrices, forms,
// and the fonts that say which text the bytes are and how far they move the text position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf/content_operations.h"
#include "pdf/page_text.h"
#include "pdf/reading_budget.h"
#include "pdf/text_font.h"

namespace quorvel::pdf_ocr {

// The spans of one page, into `text` (cleared first). A show that continues, on the same baseline, where the
// previous show of its text object stopped joins that show's span. What the page decodes is charged to `budget`.
class PageSpanCollector : public OperationVisitor {
 public:
  // `content_size` (0 when unknown) sizes the span list before the first span.
  PageSpanCollector(uint32_t page_number, PageFrame frame, size_t content_size, ReadingBudget& budget,
                    FontTable fonts, PageText& text);
  ~PageSpanCollector() override;
  PageSpanCollector(const PageSpanCollector&) = delete;
  PageSpanCollector& operator=(const PageSpanCollector&) = delete;

  // Charges what is still uncharged; false when the budget ran out on this page or before.
  [[nodiscard]] bool finish();
  // True when the thread's stop request (stop_request.h), looked at every so many operations, array items and
  // codes, ended the page early: its spans are not the page's.
  [[nodiscard]] bool stopped() const;

  void operation(std::string_view name, OperandRun operands) override;
  void restart() override;
  void begin_form(const ContentMatrix& matrix, const FontTable& fonts) override;
  void end_form() override;

 private:
  class Interpreter;
  std::unique_ptr<Interpreter> interpreter_;
};

}  // namespace quorvel::pdf_ocr
