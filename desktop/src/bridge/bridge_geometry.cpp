// Word boxes to page spans: text runs of the PDF service, recognised words, and the rendering resolution.
#include "bridge/bridge_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "spans/pdf_spans.h"
#include "spans/recognised_text.h"
#include "spans/render_bound.h"
#include "support/text.h"

namespace quorvel::bridge {
namespace {

using pdf_ocr::round2;

// Thresholds in points that lies_apart applies between a new box and the open run; kMinRunHeight
// is only the floor that flush puts on a span's height.
constexpr double kBaselineTolerance = 3.5;
constexpr double kGapToTheRight = 4.5;
constexpr double kStepBackToTheLeft = 6;
constexpr double kMinRunHeight = 8;

// One run of characters, in top-left page coordinates. `max_bottom` is the lowest bottom edge on the page
// (the baseline the tolerance is measured against).
struct Run {
  // False between runs, so add_unit seeds the extents from the first box instead of taking min and
  // max against the zero defaults.
  bool open = false;
  double min_x = 0;
  double max_x = 0;
  double min_top = 0;
  double max_bottom = 0;
  // The UTF-8 units in the order they were added; flush trims it, so a run of only white space
  // yields no span.
  std::string buffer;
};

// Emits the open run as one span and resets it; y is the middle of top and bottom, so top 100 and
// bottom 110 give y 105 and height 10, while a run only 5 tall gets height 8. A run whose trimmed
// text is empty is reset without a span.
void flush(Run& run, uint32_t page_number, std::vector<types::PageSpan>& spans) {
  if (!run.open) return;
  const std::string_view text = text::trim(run.buffer);
  if (!text.empty()) {
    // Width is clamped at 0 so a box with a negative width cannot give a negative span width.
    spans.push_back(types::PageSpan{page_number, round2(run.min_x), round2((run.min_top + run.max_bottom) / 2),
                                    round2(std::max(run.max_x - run.min_x, 0.0)),
                                    round2(std::max(run.max_bottom - run.min_top, kMinRunHeight)),
                                    std::string(text)});
  }
  // A default Run has open false, so the next add_unit starts a fresh run.
  run = Run{};
}

// With run.max_x 100, a box at x 105 (gap 5 > 4.5) or at x 93 (step back 7 > 6) breaks the run; a
// box from x 94 to 104.5 joins it if its bottom is within 3.5 of run.max_bottom.
bool lies_apart(const Run& run, const poppler_pdf::Box& box) {
  const double bottom = box.y + box.height;
  return std::abs(bottom - run.max_bottom) > kBaselineTolerance || box.x - run.max_x > kGapToTheRight ||
         box.x - run.max_x < -kStepBackToTheLeft;
}

void add_unit(Run& run, const poppler_pdf::Box& box, std::string_view unit, uint32_t page_number,
              std::vector<types::PageSpan>& spans) {
  // The old run is closed before the extents are updated, so a box that lies apart seeds the next
  // run instead of widening the old one.
  if (run.open && lies_apart(run, box)) flush(run, page_number, spans);
  const double right = box.x + box.width;
  const double bottom = box.y + box.height;
  if (!run.open) {
    run.open = true;
    run.min_x = box.x;
    run.max_x = right;
    run.min_top = box.y;
    run.max_bottom = bottom;
  } else {
    run.min_x = std::min(run.min_x, box.x);
    run.max_x = std::max(run.max_x, right);
    run.min_top = std::min(run.min_top, box.y);
    run.max_bottom = std::max(run.max_bottom, bottom);
  }
  run.buffer += unit;
}

// Only these four ASCII code points split a run inside a word; other spaces, such as a no-break
// space, stay in the run's text.
bool ends_run(char32_t code_point) {
  return code_point == U'\t' || code_point == U'\n' || code_point == U'\r' || code_point == U' ';
}

bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

// Walks the words in the service's order. A word without character boxes is added whole under its
// word box; otherwise each UTF-8 character is placed by its own box.
std::vector<types::PageSpan> text_run_spans(const poppler_pdf::PageText& page, uint32_t page_number) {
  std::vector<types::PageSpan> spans;
  Run run;
  for (const poppler_pdf::Word& word : page.words) {
    if (word.char_boxes.empty()) {
      add_unit(run, word.box, word.text, page_number, spans);
    } else {
      // index counts decoded characters and offset counts bytes, so the n-th character meets the
      // n-th character box even when characters are several bytes long.
      size_t index = 0;
      for (size_t offset = 0; offset < word.text.size(); ++index) {
        const text::Decoded decoded = text::decode_utf8(word.text, offset);
        const std::string_view unit = std::string_view(word.text).substr(offset, decoded.length);
        offset += decoded.length;
        if (ends_run(decoded.code_point)) {
          flush(run, page_number, spans);
          continue;
        }
        // Characters beyond the last box reuse that box; char_boxes is not empty on this branch,
        // so size() - 1 cannot wrap.
        add_unit(run, word.char_boxes[std::min(index, word.char_boxes.size() - 1)], unit, page_number, spans);
      }
    }
    if (word.space_after) flush(run, page_number, spans);
  }
  // Closes whatever run the last word left open.
  flush(run, page_number, spans);
  return spans;
}

// Each side is replaced on its own: a reported {0, 842} gives {612, 842}, and no report gives
// {612, 792}.
poppler_pdf::PageSize ocr_page_size(const std::optional<poppler_pdf::PageSize>& reported) {
  poppler_pdf::PageSize size{612, 792};
  if (reported && positive_finite(reported->width)) size.width = reported->width;
  if (reported && positive_finite(reported->height)) size.height = reported->height;
  return size;
}

double ocr_resolution(const poppler_pdf::PageSize& page) {
  return pdf_ocr::bounded_resolution(page.width, page.height);
}

// Pixels become points by scaling each axis separately: a 2550 x 3300 image of a 612 x 792 page
// gives 0.24 points per pixel on both axes, so a box with left 1000 lands at x 240.
std::vector<types::PageSpan> recognised_spans(const std::vector<tesseract_ocr::RecognisedLine>& lines,
                                              uint32_t page_number, uint32_t image_width, uint32_t image_height,
                                              const poppler_pdf::PageSize& page) {
  std::vector<types::PageSpan> spans;
  // A zero-sized image would divide by zero, so it gives no spans.
  if (image_width == 0 || image_height == 0) return spans;
  const double points_per_pixel_x = page.width / image_width;
  const double points_per_pixel_y = page.height / image_height;
  const auto span_of = [&](const tesseract_ocr::PixelBox& box, int32_t top, std::string_view text) {
    return types::PageSpan{page_number, round2(box.left * points_per_pixel_x), round2(top * points_per_pixel_y),
                           round2(std::max((box.right - box.left) * points_per_pixel_x, 1.0)),
                           round2(std::max((box.bottom - box.top) * points_per_pixel_y, 6.0)),
                           pdf_ocr::recognised_word_text(text)};
  };
  for (const tesseract_ocr::RecognisedLine& line : lines) {
    // Marks where this line's spans begin, so the whole-line fallback and the month join only look
    // at this line's spans.
    const size_t before = spans.size();
    for (const tesseract_ocr::RecognisedWord& word : line.words) {
      const std::string_view text = text::trim(word.text);
      if (text.empty() || !word.box) continue;
      // The recogniser put these words on one line: a dash or a comma whose own box sits points below the
      // words around it stays on their line.
      spans.push_back(span_of(*word.box, line.box ? line.box->top : word.box->top, text));
    }
    // No word of the line gave a span, so the line's own box and text stand in for them, provided
    // the line has a box and text that is not blank.
    if (spans.size() == before && line.box && !text::trim(line.text).empty()) {
      spans.push_back(span_of(*line.box, line.box->top, line.text));
    }
    pdf_ocr::join_split_month_names(spans, before);
  }
  return spans;
}

}  // namespace quorvel::bridge
