// Interpreting text operators: the graphics and text state of a page, its saved states and forms, and the open span.
#include "pdf/page_span_collector.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "spans/pdf_spans.h"
#include "statement/types.h"
#include "support/stop_request.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

// A show that starts this close (in ems, along and across the baseline) to where the previous one of its text
// object stopped continues the same word: producers draw a word in pieces for kerning or a change of font.
constexpr double kJoinGapEm = 0.1;
// A kerning offset this far left (in thousandths of an em) separates words in a TJ array.
constexpr double kWordGapOffset = -180;
// Sizes of 0.1 or less are ignored. Reals are read at single precision, where 0.1 lies a little above the
// double 0.1, so the bound is the single-precision value: a written "0.1" is ignored as well.
constexpr double kSmallestFontSize = static_cast<double>(0.1f);
constexpr size_t kContentBytesPerSpan = 64;
// Saved graphics states deeper than this are counted, not kept: content of nothing but "q" must not turn
// into memory. Real pages nest a handful.
constexpr size_t kMaxSavedStates = 1024;
// A stop request (stop_request.h) is looked at every this many operations and array items, and between pieces
// of this many bytes of a long string: an atomic load each time, and a few milliseconds apart at most.
constexpr uint32_t kItemsPerStopCheck = 1024;
constexpr size_t kStringPieceBytes = 16 << 10;
// Spans are charged to the budget in batches of this many bytes, not one by one across the worker threads.
constexpr uint64_t kSpanChargeBatchBytes = 64 << 10;

using Operands = OperandRun;

std::optional<double> number_of(const ContentOperand& operand) {
  if (operand.kind != ContentOperand::Kind::number) return std::nullopt;
  return operand.number;
}

// m x n: the transformation m, then n.
ContentMatrix times(const ContentMatrix& m, const ContentMatrix& n) {
  return {m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,        m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d,        m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

ContentMatrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

// Six number operands as a matrix; nullopt when any of them is missing or not a number.
std::optional<ContentMatrix> matrix_of(Operands operands) {
  if (operands.size() < 6) return std::nullopt;
  double values[6];
  for (size_t i = 0; i < 6; ++i) {
    const std::optional<double> value = number_of(operands[i]);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return ContentMatrix{values[0], values[1], values[2], values[3], values[4], values[5]};
}

// What q saves and Q restores: the current transformation and the text state.
struct GraphicsState {
  ContentMatrix ctm;
  double font_size = 9;  // in text space; the size spans are given (Tf sizes of 0.1 or less leave it)
  double text_size = 9;  // Tf's size as written, which glyph widths scale with
  double leading = 12;   // in text space
  double char_spacing = 0;
  double word_spacing = 0;
  double horizontal_scale = 1;
  double rise = 0;
  const TextFont* font = nullptr;  // none: bytes are read as Latin-1 and measured by the estimate
};

struct TextObject {
  ContentMatrix line;  // where the current line starts
  ContentMatrix text;  // where the next glyph goes
  bool open = false;
  uint64_t number = 0;  // counts text objects, so that text never joins across two of them
};

// What a form's drawing puts back when it ends.
struct FormFrame {
  GraphicsState graphics;
  TextObject text;
  size_t saved_depth = 0;
  size_t saved_overflow = 0;
  FontTable fonts;
};

struct Point {
  double x = 0;
  double y = 0;
};

Point apply(const ContentMatrix& m, double x, double y) { return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f}; }

// Text shown so far that the next show may still continue.
struct OpenSpan {
  bool active = false;
  uint64_t text_object = 0;
  Point start;  // where its first show starts, on the page
  Point end;    // where its last show left the text position
  Point ink;    // where its last glyph that is not white space ends
  double size = 0;
  bool measured = false;  // its font gives widths
  std::string text;
};

// Room for text a page's reading reuses from show to show, charged to the budget as it grows: the new room
// whole each time, since a buffer that moves holds its old and new blocks at once.
class ChargedRoom : public TextAllowance {
 public:
  explicit ChargedRoom(ReadingBudget& budget) : budget_(budget) {}

 protected:
  bool widen(size_t size) override {
    const size_t wanted = std::max({size, limit_ * 2, kSmallestRoomBytes});
    if (!budget_.charge(wanted)) return false;
    limit_ = wanted;
    return true;
  }

 private:
  static constexpr size_t kSmallestRoomBytes = 256;
  ReadingBudget& budget_;
};

}  // namespace

class PageSpanCollector::Interpreter {
 public:
  Interpreter(uint32_t page_number, PageFrame frame, size_t content_size, ReadingBudget& budget,
              FontTable fonts, PageText& text)
      : page_(page_number), frame_(frame), budget_(budget), page_fonts_(std::move(fonts)), page_text_(text) {
    page_text_.clear();
    // Statement content shows a span for every few dozen bytes; the guess saves growing the list step by step.
    page_text_.spans.reserve(content_size / kContentBytesPerSpan);
  }

  // Charges what is still uncharged; false when the budget ran out on this page or before.
  [[nodiscard]] bool finish() {
    close_span();
    charge();
    return !over_budget_ && !budget_.exhausted();
  }

  [[nodiscard]] bool stopped() const { return stopped_; }

  void restart() {
    graphics_ = GraphicsState{};
    text_ = TextObject{};
    saved_.clear();
    saved_overflow_ = 0;
    forms_.clear();
    open_ = OpenSpan{};
    page_text_.clear();
  }

  void begin_form(const ContentMatrix& matrix, const FontTable& fonts) {
    close_span();
    forms_.push_back({graphics_, text_, saved_.size(), saved_overflow_, fonts});
    graphics_.ctm = times(matrix, graphics_.ctm);
  }

  void end_form() {
    if (forms_.empty()) return;
    close_span();
    const FormFrame& frame = forms_.back();
    graphics_ = frame.graphics;
    text_ = frame.text;
    saved_.resize(frame.saved_depth);
    saved_overflow_ = frame.saved_overflow;
    forms_.pop_back();
  }

  void operation(std::string_view name, Operands operands) {
    if (over_budget_ || stopped_ || stop_due()) return;
    // The quote operators move to the next line and show text; skipping them would lose whole lines.
    if (name.size() == 1) {
      if (name[0] == '\'') show_next_line(operands, 0);
      if (name[0] == '"') show_next_line_spaced(operands);
      if (name[0] == 'q') save();
      if (name[0] == 'Q') restore();
      return;
    }
    if (name.size() != 2) return;
    if (name[0] == 'T') {
      text_operation(name[1], operands);
    } else if (name == "BT") {
      close_span();
      text_.line = ContentMatrix{};
      text_.text = ContentMatrix{};
      text_.open = true;
      ++text_.number;
    } else if (name == "ET") {
      close_span();
      text_.open = false;
    } else if (name == "cm") {
      if (const std::optional<ContentMatrix> matrix = matrix_of(operands)) {
        graphics_.ctm = times(*matrix, graphics_.ctm);
      }
    }
  }

 private:
  void text_operation(char second, Operands operands) {
    switch (second) {
      case 'f':
        set_font(operands);
        break;
      case 'L':
        if (!operands.empty()) graphics_.leading = number_of(operands[0]).value_or(graphics_.leading);
        break;
      case 'c':
        if (!operands.empty()) graphics_.char_spacing = number_of(operands[0]).value_or(graphics_.char_spacing);
        break;
      case 'w':
        if (!operands.empty()) graphics_.word_spacing = number_of(operands[0]).value_or(graphics_.word_spacing);
        break;
      case 'z':
        if (!operands.empty()) {
          if (const auto scale = number_of(operands[0])) graphics_.horizontal_scale = *scale / 100;
        }
        break;
      case 's':
        if (!operands.empty()) graphics_.rise = number_of(operands[0]).value_or(graphics_.rise);
        break;
      case 'm':
        if (const std::optional<ContentMatrix> matrix = matrix_of(operands)) {
          text_.line = *matrix;
          text_.text = *matrix;
        }
        break;
      case 'd':
      case 'D':
        move_line(operands, second == 'D');
        break;
      case '*':
        next_line();
        break;
      case 'j':
        if (!text_.open || operands.empty() || operands[0].kind != ContentOperand::Kind::string) return;
        show(OperandRun(&operands[0], 1));
        break;
      case 'J':
        if (!text_.open || operands.empty() || operands[0].kind != ContentOperand::Kind::array) return;
        show(operands[0].items);
        break;
      default:
        break;
    }
  }

  void save() {
    // A Q inside a form never restores a state saved outside it.
    if (saved_.size() >= kMaxSavedStates) {
      ++saved_overflow_;
      return;
    }
    saved_.push_back(graphics_);
  }

  void restore() {
    if (saved_overflow_ > (forms_.empty() ? 0 : forms_.back().saved_overflow)) {
      --saved_overflow_;
      return;
    }
    if (saved_.size() <= (forms_.empty() ? 0 : forms_.back().saved_depth)) return;
    graphics_ = saved_.back();
    saved_.pop_back();
  }

  // The font of that name in the innermost form's resources that has one, else in the page's.
  const TextFont* font_named(std::string_view name) const {
    const auto find = [&](const FontTable& table) -> const TextFont* {
      for (const auto& [key, font] : table) {
        if (key == name) return font.get();
      }
      return nullptr;
    };
    for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
      if (const TextFont* font = find(form->fonts)) return font;
    }
    return find(page_fonts_);
  }

  void set_font(Operands operands) {
    if (operands.size() < 2) return;
    graphics_.font = operands[0].kind == ContentOperand::Kind::name ? font_named(operands[0].bytes) : nullptr;
    const auto size = number_of(operands[1]);
    if (!size) return;
    graphics_.text_size = *size;
    if (std::fabs(*size) > kSmallestFontSize) graphics_.font_size = std::fabs(*size);
  }

  // Line moves are in text space: the line matrix scales and turns them.
  void move_line(Operands operands, bool sets_leading) {
    if (operands.size() < 2) return;
    const double dx = number_of(operands[0]).value_or(0);
    const double dy = number_of(operands[1]).value_or(0);
    text_.line = times(translation(dx, dy), text_.line);
    text_.text = text_.line;
    if (sets_leading) graphics_.leading = -dy;
  }

  void next_line() {
    text_.line = times(translation(0, -graphics_.leading), text_.line);
    text_.text = text_.line;
  }

  void show_next_line(Operands operands, size_t text_operand) {
    if (!text_.open || operands.size() <= text_operand ||
        operands[text_operand].kind != ContentOperand::Kind::string) {
      return;
    }
    next_line();
    show(OperandRun(&operands[text_operand], 1));
  }

  // The double quote sets word and character spacing (when they are numbers), then shows as the single quote.
  void show_next_line_spaced(Operands operands) {
    if (!text_.open || operands.size() <= 2 || operands[2].kind != ContentOperand::Kind::string) return;
    graphics_.word_spacing = number_of(operands[0]).value_or(graphics_.word_spacing);
    graphics_.char_spacing = number_of(operands[1]).value_or(graphics_.char_spacing);
    show_next_line(operands, 2);
  }

  // Strings decoded through the current font, numbers of a TJ array as moves (and, below -180, a space).
  // The text position advances by the glyphs' widths, spacing and scaling. The text is decoded straight into
  // the span it continues or begins, each piece charged before it is added: one short string may decode to
  // gigabytes through a font whose codes each stand for a long text.
  void show(Operands items) {
    const ContentMatrix placed = times(text_.text, graphics_.ctm);
    const bool vertical = graphics_.font != nullptr && graphics_.font->vertical;
    const double scale = vertical ? 1 : graphics_.horizontal_scale;
    const auto at = [&](double along) {
      return vertical ? apply(placed, 0, along) : apply(placed, along, graphics_.rise);
    };
    const Point start = at(0);
    const bool continues = continues_open_span(start);
    if (!continues) {
      close_span();
      open_.text.clear();
    }
    std::string& text = open_.text;
    double pen = 0;
    std::optional<double> ink;
    for (const ContentOperand& item : items) {
      if (stop_due()) return drop_open_span();
      if (item.kind == ContentOperand::Kind::number) {
        if (item.number < kWordGapOffset) {
          if (!text_room_.allows(text.size() + 1)) return stop_over_budget();
          text.push_back(' ');
        }
        pen -= item.number / 1000 * graphics_.text_size * scale;
        continue;
      }
      if (item.kind != ContentOperand::Kind::string) continue;
      // A long string is decoded piece by piece, its codes never cut, so that a stop request is heard within
      // one of millions of codes.
      for (size_t from = 0; from < item.bytes.size();) {
        const size_t piece = piece_length(item.bytes, from);
        glyphs_.clear();
        if (!glyph_room_.allows(piece * sizeof(ShownGlyph)) ||
            !decode_shown(graphics_.font, item.bytes.substr(from, piece), text, glyphs_, text_room_)) {
          return stop_over_budget();
        }
        for (const ShownGlyph& glyph : glyphs_) {
          pen += (glyph.advance * graphics_.text_size + graphics_.char_spacing +
                  (glyph.word_space ? graphics_.word_spacing : 0)) *
                 scale;
          if (!glyph.blank) ink = pen;
        }
        from += piece;
        if (from < item.bytes.size() && stop_requested_now()) return drop_open_span();
      }
    }
    const Point end = at(pen);
    text_.text = times(vertical ? translation(0, pen) : translation(pen, 0), text_.text);
    if (continues) {
      open_.end = end;
      if (ink) open_.ink = at(*ink);
      return;
    }
    open_.active = true;
    open_.text_object = text_.number;
    open_.start = start;
    open_.end = end;
    open_.ink = ink ? at(*ink) : start;
    open_.size = graphics_.font_size * std::hypot(placed.c, placed.d);
    open_.measured = graphics_.font != nullptr && graphics_.font->has_widths;
  }

  // The page goes no further: what it decoded would pass the budget.
  void stop_over_budget() {
    over_budget_ = true;
    drop_open_span();
  }

  void drop_open_span() { open_ = OpenSpan{}; }

  // True once a stop request was seen, looked at every kItemsPerStopCheck operations and array items.
  bool stop_due() {
    if (++items_since_stop_check_ < kItemsPerStopCheck) return stopped_;
    items_since_stop_check_ = 0;
    return stop_requested_now();
  }

  bool stop_requested_now() {
    if (stop_request::requested()) stopped_ = true;
    return stopped_;
  }

  // How many bytes from `at` of a shown string are decoded at once: the whole rest when it is short or read
  // without a font (whose UTF-16 mark belongs to the whole string), else about kStringPieceBytes ending where
  // a code ends. A composite font's codes are measured as its decoding measures them.
  size_t piece_length(std::string_view bytes, size_t at) const {
    const size_t rest = bytes.size() - at;
    const TextFont* font = graphics_.font;
    if (rest <= kStringPieceBytes || font == nullptr) return rest;
    if (!font->composite) return kStringPieceBytes;
    size_t end = at;
    while (end < bytes.size() && end - at < kStringPieceBytes) {
      end += std::min(font->encoding.code_length(bytes, end, font->code_bytes), bytes.size() - end);
    }
    return end - at;
  }

  // A word drawn in pieces: this show starts, on the same baseline, where the open span's text stopped.
  bool continues_open_span(Point start) const {
    if (!open_.active || open_.text_object != text_.number) return false;
    const double reach = kJoinGapEm * open_.size;
    return std::fabs(start.x - open_.end.x) < reach && std::fabs(start.y - open_.end.y) < reach;
  }

  void close_span() {
    if (!open_.active) return;
    open_.active = false;
    const std::string_view trimmed = text::trim(open_.text);
    if (trimmed.empty()) return;
    const double width =
        open_.measured ? std::hypot(open_.ink.x - open_.start.x, open_.ink.y - open_.start.y)
                       : static_cast<double>(character_count(trimmed)) * open_.size * kEstimatedAdvancePerCharacter;
    const std::optional<Placement> placed =
        placement_of(open_.start.x - frame_.left, frame_.top - open_.start.y, width, open_.size);
    if (!placed) return;
    page_text_.spans.push_back(PageText::Span{*placed, page_text_.texts.size(), trimmed.size()});
    page_text_.texts += trimmed;
    // Charged as the span it would be on its own, so that the budget runs out where it always did.
    uncharged_ += sizeof(types::PageSpan) + trimmed.size();
    if (uncharged_ >= kSpanChargeBatchBytes) charge();
  }

  void charge() {
    if (uncharged_ > 0 && !budget_.charge(uncharged_)) over_budget_ = true;
    uncharged_ = 0;
  }

  uint32_t page_;
  PageFrame frame_;
  ReadingBudget& budget_;
  FontTable page_fonts_;
  PageText& page_text_;
  GraphicsState graphics_;
  TextObject text_;
  std::vector<GraphicsState> saved_;
  size_t saved_overflow_ = 0;
  std::vector<FormFrame> forms_;
  OpenSpan open_;
  std::vector<ShownGlyph> glyphs_;  // of one string, reused for every string shown on the page
  // What the open span's text and the glyphs of one string may take before more is charged.
  ChargedRoom text_room_{budget_};
  ChargedRoom glyph_room_{budget_};
  uint64_t uncharged_ = 0;
  bool over_budget_ = false;
  bool stopped_ = false;
  uint32_t items_since_stop_check_ = 0;
};

PageSpanCollector::PageSpanCollector(uint32_t page_number, PageFrame frame, size_t content_size, ReadingBudget& budget,
                                     FontTable fonts, PageText& text)
    : interpreter_(std::make_unique<Interpreter>(page_number, frame, content_size, budget, std::move(fonts), text)) {}

PageSpanCollector::~PageSpanCollector() = default;

bool PageSpanCollector::finish() { return interpreter_->finish(); }

bool PageSpanCollector::stopped() const { return interpreter_->stopped(); }

void PageSpanCollector::operation(std::string_view name, OperandRun operands) {
  interpreter_->operation(name, operands);
}

void PageSpanCollector::restart() { interpreter_->restart(); }

void PageSpanCollector::begin_form(const ContentMatrix& matrix, const FontTable& fonts) {
  interpreter_->begin_form(matrix, fonts);
}

void PageSpanCollector::end_form() { interpreter_->end_form(); }

}  // namespace quorvel::pdf_ocr
