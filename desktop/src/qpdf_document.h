// The PDF object-model reader (qpdf) behind the content-stream route: pages, their boxes and content operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace quorvel::pdf_ocr {

// One operand of a content operation, reduced to what text interpretation can use.
struct ContentOperand {
  enum class Kind : uint8_t { number, string, array, other };
  Kind kind = Kind::other;
  // Integers exactly as 64-bit floats; reals at single precision, widened. A real too large for single
  // precision is `other`, so that every number is finite.
  double number = 0;
  std::string bytes;                   // a string's bytes (hex strings decoded)
  std::vector<ContentOperand> items;   // an array's elements; an array inside it is `other`
};

// Receives the document page by page, in page-tree order. Implementations must not throw.
class PageVisitor {
 public:
  virtual ~PageVisitor() = default;
  // `media_box`: the page's own MediaBox entry when it is an array (directly or through a reference); an
  // inherited box is not looked up.
  virtual void begin_page(uint32_t page_number, const std::optional<std::vector<ContentOperand>>& media_box) = 0;
  // Each operation of the page's content, operator name and operands in order.
  virtual void operation(std::string_view name, const std::vector<ContentOperand>& operands) = 0;
  // `content_read` is false when the content could not be split into operations; operations already
  // delivered for the page are then void.
  virtual void end_page(bool content_read) = 0;
};

// Opens the PDF at `path` and walks its pages. The value is the number of pages in the page tree (0 when the
// catalog or page tree cannot be found). The error is the reader's message when the file cannot be opened or
// parsed as a PDF at all; damage inside the document never fails the call. Content streams of one page are
// decoded (Flate, LZW and the other lossless filters; raw bytes when a filter cannot be decoded) and joined
// with a line break between them, so an operator at the end of one stream never merges with the next. A page
// whose content exceeds 64 MiB once decoded counts as unreadable.
[[nodiscard]] Result<uint32_t> visit_pdf_pages(const std::string& path, PageVisitor& visitor);

}  // namespace quorvel::pdf_ocr
