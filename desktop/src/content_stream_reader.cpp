// Text operators of each page interpreted into spans: no fonts, no graphics state, no text advance.
#include "content_stream_reader.h"

#include <cmath>
#include <optional>
#include <utility>

#include "qpdf_document.h"
#include "text.h"

namespace quorvel::pdf_ocr {
namespace {

// This height in points is used when a page has no usable media box. Every span's y is flipped
// against it.
constexpr double kDefaultPageHeight = 792;
// A span's width is estimated, not measured: characters × font size × 0.52. For example, 10
// characters at size 9 give 46.8.
constexpr double kWidthPerCharacterEm = 0.52;
// A kerning offset this far left (in thousandths of an em) separates words in a TJ array.
constexpr double kWordGapOffset = -180;
// Sizes of 0.1 or less are ignored. Reals are read at single precision, where 0.1 lies a little above the
// double 0.1, so the bound is the single-precision value: a written "0.1" is ignored as well.
constexpr double kSmallestFontSize = static_cast<double>(0.1f);

using Operands = std::vector<ContentOperand>;

// Non-number operands give nothing, so each caller falls back to its own default or skips the
// step.
std::optional<double> number_of(const ContentOperand& operand) {
  if (operand.kind != ContentOperand::Kind::number) return std::nullopt;
  return operand.number;
}

// The box needs at least four entries, with y0 at index 1 and y1 at index 3. For example, [0 0 612
// 792] and [0 792 612 0] both give 792 because of fabs. A height of 10 or less, such as [0 0 612
// 5], falls back to the default.
double page_height(const std::optional<Operands>& media_box) {
  if (!media_box || media_box->size() <= 3) return kDefaultPageHeight;
  const double y0 = number_of((*media_box)[1]).value_or(0);
  const double y1 = number_of((*media_box)[3]).value_or(kDefaultPageHeight);
  const double height = std::fabs(y1 - y0);
  return height > 10 ? height : kDefaultPageHeight;
}

// A fresh state is made at each page. BT resets only x and y, so the font size and leading carry
// across text objects within a page.
struct TextState {
  double x = 0;
  double y = 0;  // PDF user space, upward
  double font_size = 9;
  double leading = 12;
  bool in_text_object = false;
};

// A number below -180, such as -250, inserts one space, while -100 or any positive offset adds
// nothing. Strings are decoded and joined with no separator, and other kinds are skipped.
std::string shown_array_text(const Operands& items) {
  std::string shown;
  for (const ContentOperand& item : items) {
    if (item.kind == ContentOperand::Kind::number && item.number < kWordGapOffset) {
      shown.push_back(' ');
    } else if (item.kind == ContentOperand::Kind::string) {
      shown += decode_pdf_latin_bytes(item.bytes);
    }
  }
  return shown;
}

// Spans of a page are kept apart until the page's content has been split completely: content that cannot
// be split gives no spans for its page at all.
class SpanCollector : public PageVisitor {
 public:
  // Spans accumulate across pages, but only from pages whose end_page reported their content as
  // fully read.
  std::vector<types::PageSpan> spans;

  void begin_page(uint32_t page_number, const std::optional<Operands>& media_box) override {
    page_ = page_number;
    height_ = page_height(media_box);
    state_ = TextState{};
    page_spans_.clear();
  }

  // Apart from the two quote operators, only two-character names are considered. Anything else,
  // such as "cm" or "Do", is ignored.
  void operation(std::string_view name, const Operands& operands) override {
    // The quote operators move to the next line and show text; skipping them would lose whole lines.
    if (name == "'") {
      show_next_line(operands, 0);
      return;
    }
    if (name == "\"") {
      show_next_line(operands, 2);
      return;
    }
    if (name.size() != 2) return;
    if (name == "BT") {
      state_.x = 0;
      state_.y = 0;
      state_.in_text_object = true;
    } else if (name == "ET") {
      state_.in_text_object = false;
    } else if (name == "Tf") {
      set_font_size(operands);
    } else if (name == "TL") {
      if (operands.empty()) return;
      if (const auto leading = number_of(operands[0])) state_.leading = *leading;
    } else if (name == "Tm") {
      set_matrix(operands);
    } else if (name == "Td" || name == "TD") {
      move_line(operands, name == "TD");
    } else if (name == "T*") {
      // Only y moves down by the leading. x keeps its current value.
      state_.y -= state_.leading;
    } else if (name == "Tj") {
      // A Tj outside BT…ET, or with a non-string first operand, shows nothing.
      if (!state_.in_text_object || operands.empty() || operands[0].kind != ContentOperand::Kind::string) return;
      show(decode_pdf_latin_bytes(operands[0].bytes));
    } else if (name == "TJ") {
      if (!state_.in_text_object || operands.empty() || operands[0].kind != ContentOperand::Kind::array) return;
      show(shown_array_text(operands[0].items));
    }
  }

  // When content_read is false, the page's collected spans are dropped, so a page that failed
  // midway contributes nothing.
  void end_page(bool content_read) override {
    if (content_read) spans.insert(spans.end(), page_spans_.begin(), page_spans_.end());
    page_spans_.clear();
  }

 private:
  // The size is the second operand; its sign is dropped. A magnitude of 0.1 or less, including a
  // written 0.1, keeps the previous size.
  void set_font_size(const Operands& operands) {
    if (operands.size() < 2) return;
    const auto size = number_of(operands[1]);
    if (size && std::fabs(*size) > kSmallestFontSize) state_.font_size = std::fabs(*size);
  }

  // The a entry becomes the font size only when its magnitude is above 1. So "1 0 0 1 72 700 Tm"
  // keeps the size, while "10 0 0 10 72 700 Tm" sets it to 10. The e and f entries replace the
  // position outright.
  void set_matrix(const Operands& operands) {
    if (operands.size() < 6) return;
    if (const auto a = number_of(operands[0]); a && std::fabs(*a) > 1) state_.font_size = std::fabs(*a);
    if (const auto e = number_of(operands[4])) state_.x = *e;
    if (const auto f = number_of(operands[5])) state_.y = *f;
  }

  // Non-number offsets count as 0. For TD, the leading becomes -dy, so "0 -14 TD" sets it to 14.
  void move_line(const Operands& operands, bool sets_leading) {
    if (operands.size() < 2) return;
    const double dx = number_of(operands[0]).value_or(0);
    const double dy = number_of(operands[1]).value_or(0);
    state_.x += dx;
    state_.y += dy;
    if (sets_leading) state_.leading = -dy;
  }

  // The text is operand 0 for ' and operand 2 for ", whose two spacing numbers are not applied.
  // The line moves down only when the text operand is valid.
  void show_next_line(const Operands& operands, size_t text_operand) {
    if (!state_.in_text_object || operands.size() <= text_operand ||
        operands[text_operand].kind != ContentOperand::Kind::string) {
      return;
    }
    state_.y -= state_.leading;
    show(decode_pdf_latin_bytes(operands[text_operand].bytes));
  }

  // y is flipped to a top-down value: on a 792-point page, a baseline at 700 becomes 92.
  void show(const std::string& shown) {
    emit_content_text(page_spans_, page_, shown, state_.x, height_ - state_.y, state_.font_size);
  }

  uint32_t page_ = 0;
  double height_ = kDefaultPageHeight;
  TextState state_;
  std::vector<types::PageSpan> page_spans_;
};

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// The path is sanitized before it goes into the error text, because it may hold bytes that are not
// valid UTF-8.
Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path) {
  SpanCollector collector;
  Result<uint32_t> pages = visit_pdf_pages(pdf_path, collector);
  if (!pages) {
    return make_error("Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + pages.error());
  }
  PdfSpanExtraction extraction;
  extraction.page_count = *pages;
  extraction.engine = kEngineContentStream;
  extraction.used_ocr = false;
  extraction.vector_span_count = collector.spans.size();
  extraction.spans = std::move(collector.spans);
  return extraction;
}

// Characters are counted as UTF-8 code points, not bytes, so "Café" (5 bytes) counts 4. Text that
// is only whitespace emits no span.
void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x, double y,
                       double font_size) {
  const std::string_view trimmed = text::trim(shown);
  if (trimmed.empty()) return;
  size_t characters = 0;
  for (size_t offset = 0; offset < trimmed.size(); offset += text::decode_utf8(trimmed, offset).length) ++characters;
  types::PageSpan span;
  span.page = page;
  span.x = round2(x);
  span.y = round2(y);
  span.width = round2(static_cast<double>(characters) * font_size * kWidthPerCharacterEm);
  span.height = round2(font_size);
  span.text = std::string(trimmed);
  spans.push_back(std::move(span));
}

// The UTF-16BE route needs the FE FF mark plus at least one unit, that is 4 bytes. Otherwise each
// byte is taken as the code point of the same value, so 0xE9 becomes U+00E9, two UTF-8 bytes.
std::string decode_pdf_latin_bytes(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::string decoded;
  if (bytes.size() >= 4 && byte(0) == 0xFE && byte(1) == 0xFF) {
    // For example, 7 bytes give (7-2)/2 = 2 units.
    const size_t units = (bytes.size() - 2) / 2;  // an odd last byte is ignored
    const auto unit = [&](size_t k) { return (byte(2 + 2 * k) << 8) | byte(3 + 2 * k); };
    for (size_t k = 0; k < units; ++k) {
      const uint32_t first = unit(k);
      if (is_high_surrogate(first) && k + 1 < units && is_low_surrogate(unit(k + 1))) {
        // A pair such as D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const uint32_t second = unit(++k);
        text::append_utf8(decoded, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
      } else if (is_high_surrogate(first) || is_low_surrogate(first)) {
        text::append_utf8(decoded, 0xFFFD);
      } else {
        text::append_utf8(decoded, first);
      }
    }
    return decoded;
  }
  decoded.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) text::append_utf8(decoded, byte(i));
  return decoded;
}

}  // namespace quorvel::pdf_ocr
