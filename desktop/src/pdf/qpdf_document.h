// The PDF object-model reader (qpdf) behind the content-stream route: pages, their boxes and content operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/content_operations.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// The numbers of a page's own MediaBox entry when it is an array (directly or through a reference), nullopt
// for items that are not numbers; an inherited box is not looked up.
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

// A page's content larger than this counts as unreadable. Statement pages hold kilobytes; the bound stops a
// small file whose streams inflate to gigabytes (nested Flate filters) from exhausting memory.
inline constexpr size_t kMaxPageContentBytes = size_t{64} << 20;

// An open PDF. Not for concurrent use: one thread at a time.
class PdfDocument {
 public:
  // The error is the reader's message when the file cannot be opened or parsed as a PDF at all; damage inside
  // the document never fails the call.
  [[nodiscard]] static Result<std::unique_ptr<PdfDocument>> open(const std::string& path);
  // The same over the bytes of a PDF already read; `name` stands for the file in the reader's messages.
  [[nodiscard]] static Result<std::unique_ptr<PdfDocument>> open_in_memory(const std::string& name, std::string bytes);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The pages in the page tree (0 when the catalog or page tree cannot be found).
  [[nodiscard]] uint32_t page_count() const;
  // `index` counts from 0 throughout.
  [[nodiscard]] MediaBox media_box(uint32_t index);
  [[nodiscard]] StoredPageContent stored_content(uint32_t index);
  // The document's own route for a page: its content streams decoded (Flate, LZW and the other lossless
  // filters; raw bytes when a filter cannot be decoded) and joined with a line break between them, so an
  // operator at the end of one stream never merges with the next, then split into operations. False when the
  // content cannot be split or exceeds kMaxPageContentBytes once decoded; operations delivered are then void.
  [[nodiscard]] bool read_operations(uint32_t index, OperationVisitor& visitor);

 private:
  struct State;
  explicit PdfDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::pdf_ocr
