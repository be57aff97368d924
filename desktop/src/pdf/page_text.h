// A page's spans as its reading places them: where the page's box puts the origin, and the spans' texts kept
// one after another.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/qpdf_document.h"
#include "statement/layout.h"

namespace quorvel::pdf_ocr {

inline constexpr double kDefaultPageHeight = 792;

// Where a page's box puts the origin of the span coordinates: x from its left edge, y down from its top edge.
struct PageFrame {
  double left = 0;
  double top = kDefaultPageHeight;
};

[[nodiscard]] PageFrame page_frame(const MediaBox& media_box);

// Where a span stands and how large it is, rounded as every route rounds.
struct Placement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Nullopt when matrices of absurd scale carried the text past what a double holds: it has no place on the page.
[[nodiscard]] std::optional<Placement> placement_of(double x, double y, double width, double font_size);

// Unicode scalar values of UTF-8 text.
[[nodiscard]] size_t character_count(std::string_view text);

// The spans of one page as they are shown: their texts one after another in one buffer, which the thread reading
// pages keeps from page to page, so that a span costs no allocation of its own.
struct PageText {
  struct Span {
    Placement placed;
    size_t offset = 0;
    size_t length = 0;
  };
  std::string texts;
  std::vector<Span> spans;
  std::vector<layout::SpanView> views;  // the spans as the layout reads them, rebuilt for each page

  void clear() {
    texts.clear();
    spans.clear();
  }
  std::string_view text_of(const Span& span) const { return std::string_view(texts).substr(span.offset, span.length); }
};

}  // namespace quorvel::pdf_ocr
