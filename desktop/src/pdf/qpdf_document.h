// The PDF object-model reader (qpdf) behind the content-stream route: pages, their boxes and content operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/content_operations.h"
#include "pdf/reading_budget.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// The numbers of a page's MediaBox, its own or the nearest one up the page tree, when it is an array (directly
// or through a reference); nullopt for items that are not numbers.
using MediaBox = std::optional<std::vector<std::optional<double>>>;

// A page's content streams in order, read up to their stored data.
struct StoredPageContent {
  enum class Route : uint8_t {
    stored,      // every stream is stored unfiltered or as plain Flate: `streams` holds them
    document,    // the page must take the document's own route (read_operations)
    unreadable,  // the page's content cannot be reached
  };
  Route route = Route::document;
  std::vector<StoredContent> streams;
};

// A page's content, or one form's, larger than this once decoded fails the document, and so does a page whose
// forms together draw more than this. Statement pages hold kilobytes; the bound stops a small file whose
// streams inflate to gigabytes (nested Flate filters) from exhausting memory.
inline constexpr size_t kMaxPageContentBytes = size_t{64} << 20;

// Forms drawn inside forms deeper than this are skipped, as is a form drawn inside itself.
inline constexpr int kMaxFormDepth = 16;

// A page that draws forms more often than this, nested draws included, fails the document. Statement pages
// draw a handful; forms that each draw several others multiply into more draws than any reader finishes. The
// draws are counted over the whole form graph, whatever the depth: this reader stops at kMaxFormDepth, but the
// PDF service and the renderer behind OCR, given the page next, would not.
inline constexpr size_t kMaxFormDrawsPerPage = 10000;

// How reading a page's content through the document ended.
enum class ContentRead : uint8_t {
  read,          // every operation was delivered
  read_short,    // every operation decoded was delivered, but a stream of the page or of a form it draws did not
                 // decode to its end (truncated or damaged data): the page is not whole
  unsplittable,  // damage the reader could not recover from; the operations delivered are void
  too_large,     // the content, or what its forms draw, passes kMaxPageContentBytes
  over_budget,   // the document's reading budget ran out
  too_many_forms,  // the page draws forms more than kMaxFormDrawsPerPage times
};

// An open PDF. Not for concurrent use: one thread at a time. Every call lets std::bad_alloc through, so that
// the caller can fail the document instead of losing a page; all other trouble is reported as documented.
class PdfDocument {
 public:
  // Parses `file`, the whole PDF; `budget` must outlive the document and is charged for the content it
  // decodes. The error is the reader's message when the bytes cannot be parsed as a PDF at all; damage inside
  // the document never fails the call.
  [[nodiscard]] static Result<std::unique_ptr<PdfDocument>> open(std::string file, const std::string& name,
                                                                 ReadingBudget& budget);
  // The same over bytes the caller keeps, unchanged, until the document is destroyed: the file is not copied.
  [[nodiscard]] static Result<std::unique_ptr<PdfDocument>> open_borrowed(std::string_view file,
                                                                          const std::string& name,
                                                                          ReadingBudget& budget);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The pages in the page tree (0 when the catalog or page tree cannot be found).
  [[nodiscard]] uint32_t page_count() const;
  // `index` counts from 0 throughout.
  [[nodiscard]] MediaBox media_box(uint32_t index);
  // The fonts of the page's resources (inherited ones included) by name, each font read once per document.
  [[nodiscard]] FontTable page_fonts(uint32_t index);
  // The route `document` also serves pages that draw forms or share a content stream with another page: the
  // document decodes such a stream once for all its pages.
  [[nodiscard]] StoredPageContent stored_content(uint32_t index);
  // The document's own route for a page: its content streams decoded (Flate, LZW and the other lossless
  // filters; raw bytes when a filter cannot be decoded) and joined with a line break between them, so an
  // operator at the end of one stream never merges with the next, then split into operations. A Do that draws
  // a form XObject (looked up in the resources of the form drawing it, then in the page's, inherited ones
  // included) is followed by begin_form, the form's own operations and end_form; image XObjects, forms nested
  // deeper than kMaxFormDepth and a form drawn inside itself are passed over.
  [[nodiscard]] ContentRead read_operations(uint32_t index, OperationVisitor& visitor);
  // Only counts the form draws of a page, as read_operations does before it draws a form: too_many_forms
  // past kMaxFormDrawsPerPage, else read, or what stopped the page's content from being decoded. Each form is
  // counted once per document.
  [[nodiscard]] ContentRead count_form_draws(uint32_t index);

  struct State;  // known only to the adapter

 private:
  explicit PdfDocument(std::unique_ptr<State> state);
  static Result<std::unique_ptr<PdfDocument>> opened(std::unique_ptr<State> state, std::string_view file,
                                                     const std::string& name, ReadingBudget& budget);
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::pdf_ocr
