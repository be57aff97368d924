// Placing a page's spans: the page's origin, rounding, and what does not fit a double.
#include "pdf/page_text.h"

#include <algorithm>
#include <cmath>

#include "spans/pdf_spans.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {

PageFrame page_frame(const MediaBox& media_box) {
  if (!media_box || media_box->size() <= 3) return {};
  const std::vector<std::optional<double>>& box = *media_box;
  const double x0 = box[0].value_or(0);
  const double x1 = box[2].value_or(x0);
  const double y0 = box[1].value_or(0);
  const double y1 = box[3].value_or(kDefaultPageHeight);
  // A box 10 points high or less is taken for a damaged one: the page counts as Letter height above its bottom.
  const bool usable_height = std::fabs(y1 - y0) > 10;
  return {std::min(x0, x1), usable_height ? std::max(y0, y1) : std::min(y0, y1) + kDefaultPageHeight};
}

std::optional<Placement> placement_of(double x, double y, double width, double font_size) {
  const Placement placed{round2(x), round2(y), round2(width), round2(font_size)};
  const auto finite = [](double value) { return std::isfinite(value); };
  if (!finite(placed.x) || !finite(placed.y) || !finite(placed.width) || !finite(placed.height)) return std::nullopt;
  return placed;
}

size_t character_count(std::string_view text) {
  size_t characters = 0;
  for (size_t offset = 0; offset < text.size(); ++characters) {
    offset += static_cast<unsigned char>(text[offset]) < 0x80 ? 1 : text::decode_utf8(text, offset).length;
  }
  return characters;
}

}  // namespace quorvel::pdf_ocr
