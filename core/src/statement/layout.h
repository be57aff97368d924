// Positioned text spans into visual lines and cells per page, upright, with page furniture flagged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"
#include "support/jobs.h"
#include "support/page_memory.h"

namespace quorvel::layout {

// A cell and a line view the storage of their page (PageText): they are good for as long as that lives. A cell
// keeps what the rows are read by, its text and its left and right edges; the line keeps the height on the page.
struct Cell {
  std::string_view text;  // a slice of its line's text
  double x = 0;
  double right = 0;
};

struct VisualLine {
  std::span<const Cell> cells;
  std::string_view text;  // the cells' texts joined by ' '
  double y = 0;
  double page_height = 792;
  uint32_t page = 0;
  uint32_t line_index = 0;
  bool is_noise = false;
};

// A line as its page keeps it: its cells follow the previous line's, and its text runs from its first cell's
// text to its last's.
struct PageLine {
  double y = 0;
  uint32_t cell_count = 0;  // at least one
  uint32_t line_index = 0;
};

// What the lines of one page view, and the page's own list of them: one block, which stays where it is when the
// storage moves, so the views of lines moved along with it stay good. A long document's pages are laid out on
// several threads and let go of one by one as the rows are read; their blocks go back to the system as they go.
struct PageText {
  page_memory::Block block;  // the page's lines, then their cells, then their texts
  size_t line_count = 0;     // the page's lines, which stand one after another in a document
  size_t cell_count = 0;

  [[nodiscard]] std::span<const PageLine> lines() const;
  [[nodiscard]] std::span<const Cell> cells() const;
};

// Storage for a page of `lines` lines, `cells` cells and `text_bytes` bytes of line text, and its three parts.
// The lines and cells are room for them only: each is made in place (std::construct_at) before the page is read.
struct PageStorage {
  PageText text;
  std::span<PageLine> lines;
  std::span<Cell> cells;
  std::span<char> chars;
};
[[nodiscard]] PageStorage page_storage(size_t lines, size_t cells, size_t text_bytes);

// One span of a page as the layout reads it; the text lives wherever the caller keeps it.
struct SpanView {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string_view text;
};

// A band line of a page: the key under which it is compared across pages is the next `key_size` bytes of its
// page's band keys.
struct BandLine {
  uint32_t line = 0;  // its index among the page's lines
  uint32_t key_size = 0;
};

// One page laid out, with what noise flagging asks of its lines; join_pages puts the pages together.
struct PageLayout {
  uint32_t page = 0;
  double page_height = 792;
  PageText storage;  // the page's lines: none when the page has no text
  std::vector<bool> fixed_phrase;  // one per line
  std::vector<BandLine> band_lines;  // in line order
  std::string band_keys;             // their keys one after another
};

// A document's lines: a long statement's are read once, front to back, and can go back to the system as they are.
using LineList = std::vector<VisualLine, page_memory::ArrayAllocator<VisualLine>>;

// Move-only: its lines view the page storage it owns.
struct DocumentLayout {
  LineList lines;
  std::vector<PageText> pages;  // the storage of the lines, page by page in line order
  uint32_t page_count = 0;
  uint32_t filtered_noise_lines = 0;
};

// Lines of every page that carries text, pages ascending and top to bottom; spans may come in any order.
[[nodiscard]] DocumentLayout build_document_layout(const std::vector<types::PageSpan>& spans);
// The same, with the pages laid out as separate jobs of `runner`; the layout does not depend on the runner.
[[nodiscard]] DocumentLayout build_document_layout(const std::vector<types::PageSpan>& spans,
                                                   const jobs::Runner& runner);
// The lines of page `page` from its spans, in the order the producer gave them; blank spans are passed over. The
// same as that page's lines in build_document_layout, before noise is flagged.
[[nodiscard]] PageLayout lay_out_page(uint32_t page, std::span<const SpanView> spans);
// The document of `pages`, given in ascending page order each page at most once, its noise flagged: the same as
// build_document_layout over the spans the pages were laid out from.
[[nodiscard]] DocumentLayout join_pages(std::vector<PageLayout>&& pages);
// The form under which a line is recognised when it repeats across pages: white space dropped, digits as '#',
// ASCII letters lower-cased.
[[nodiscard]] std::string normalize_noise_signature(std::string_view text);

}  // namespace quorvel::layout
