// Positioned text spans into visual lines and cells per page, upright, with page furniture flagged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"
#include "support/jobs.h"

namespace quorvel::layout {

struct Cell {
  std::string text;
  double x = 0;
  double right = 0;
  double y = 0;
  double height = 0;
};

struct VisualLine {
  std::vector<Cell> cells;
  std::string text;
  double y = 0;
  double page_height = 792;
  uint32_t page = 0;
  uint32_t line_index = 0;
  bool is_noise = false;
};

// One span of a page as the layout reads it; the text lives wherever the caller keeps it.
struct SpanView {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string_view text;
};

// A band line of a page with the key under which it is compared across pages.
struct BandLine {
  size_t line = 0;  // its index among the page's lines
  std::string key;
};

// One page laid out, with what noise flagging asks of its lines; join_pages puts the pages together.
struct PageLayout {
  uint32_t page = 0;
  std::vector<VisualLine> lines;  // none when the page has no text
  std::vector<bool> fixed_phrase;  // one per line
  std::vector<BandLine> band_lines;  // in line order
};

struct DocumentLayout {
  std::vector<VisualLine> lines;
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
