// The system PDF service (poppler-cpp) behind the bridge: pages, their word boxes and in-memory rendering.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::poppler_pdf {

// A rectangle in page points with the origin at the top left of the page and y growing downward.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Box&) const = default;
};

// One word as the service reads it: its characters' boxes in order, one per Unicode scalar value of `text`
// (empty when the service reports a different number of glyphs, as for some ligatures), and whether the page
// text has white space after it.
struct Word {
  std::string text;  // UTF-8
  Box box;
  std::vector<Box> char_boxes;
  bool space_after = false;
};

struct PageText {
  std::vector<Word> words;  // in the service's reading order
};

// A page bitmap with one byte of grey per pixel, 0 black, 255 white, rows top to bottom without padding.
struct GrayImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

struct Document;
struct DocumentDeleter {
  void operator()(Document* document) const;
};
using DocumentHandle = std::unique_ptr<Document, DocumentDeleter>;

// Every call below turns the service's failures (null answers, exceptions) into error values; nothing throws.

// The error is the service's failure to open or decrypt the file, in words.
[[nodiscard]] Result<DocumentHandle> open_document(const std::string& path);
// The same for a PDF in memory; the service reads `bytes` in place, so they must outlive the document.
[[nodiscard]] Result<DocumentHandle> open_document_in_memory(std::string_view bytes);
[[nodiscard]] uint32_t page_count(const Document& document);

// Nothing when the service gives no page at that index (0-based).
[[nodiscard]] Result<std::optional<PageText>> read_page_text(const Document& document, uint32_t index);

// The width and height of the area the page shows (its crop box, sides exchanged on a page turned a quarter),
// in points; nothing for a missing page.
// Values are as the service reports them, possibly zero, negative or not finite.
struct PageSize {
  double width = 0;
  double height = 0;
};
[[nodiscard]] Result<std::optional<PageSize>> page_size(const Document& document, uint32_t index);

// The width and height of the page's media box in points, the area pdftoppm renders; nothing for a missing page.
[[nodiscard]] Result<std::optional<PageSize>> media_box_size(const Document& document, uint32_t index);

// Renders the page at `dots_per_inch` on white paper. Callers bound the resolution: the service allocates the
// whole bitmap at once.
[[nodiscard]] Result<GrayImage> render_page_gray(const Document& document, uint32_t index, double dots_per_inch);

}  // namespace quorvel::poppler_pdf
