// Positioned text spans into visual lines and cells per page, upright, with page furniture flagged.
#pragma once

#include <cstdint>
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
// The form under which a line is recognised when it repeats across pages: white space dropped, digits as '#',
// ASCII letters lower-cased.
[[nodiscard]] std::string normalize_noise_signature(std::string_view text);

}  // namespace quorvel::layout
