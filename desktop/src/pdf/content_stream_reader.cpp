// Text operators of each page interpreted into spans: the transformation and text matrices, forms, and the
// fonts that say which text the bytes are and how far they move the text position.
#include "pdf/content_stream_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "pdf/plain_content.h"
#include "pdf/qpdf_document.h"
#include "pdf/stored_content.h"
#include "pdf/text_font.h"
#include "support/freed_memory.h"
#include "support/memory_account.h"
#include "support/process.h"
#include "support/stop_request.h"
#include "support/text.h"
#include "support/thread_jobs.h"

namespace quorvel::pdf_ocr {
namespace {

constexpr double kDefaultPageHeight = 792;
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
// Spans are charged to the budget in batches of this many bytes, not one by one across the worker threads.
constexpr uint64_t kSpanChargeBatchBytes = 64 << 10;

using Operands = OperandRun;

std::optional<double> number_of(const ContentOperand& operand) {
  if (operand.kind != ContentOperand::Kind::number) return std::nullopt;
  return operand.number;
}

// Where a page's box puts the origin of the span coordinates: x from its left edge, y down from its top edge.
struct PageFrame {
  double left = 0;
  double top = kDefaultPageHeight;
};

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

// Where a span stands and how large it is, rounded as every route rounds.
struct Placement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// Nullopt when matrices of absurd scale carried the text past what a double holds: it has no place on the page.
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

// The spans of one page, into `text`.
class PageSpanCollector : public OperationVisitor {
 public:
  PageSpanCollector(uint32_t page_number, PageFrame frame, size_t content_size, ReadingBudget& budget,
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

  void restart() override {
    graphics_ = GraphicsState{};
    text_ = TextObject{};
    saved_.clear();
    saved_overflow_ = 0;
    forms_.clear();
    open_ = OpenSpan{};
    page_text_.clear();
  }

  void begin_form(const ContentMatrix& matrix, const FontTable& fonts) override {
    close_span();
    forms_.push_back({graphics_, text_, saved_.size(), saved_overflow_, fonts});
    graphics_.ctm = times(matrix, graphics_.ctm);
  }

  void end_form() override {
    if (forms_.empty()) return;
    close_span();
    const FormFrame& frame = forms_.back();
    graphics_ = frame.graphics;
    text_ = frame.text;
    saved_.resize(frame.saved_depth);
    saved_overflow_ = frame.saved_overflow;
    forms_.pop_back();
  }

  void operation(std::string_view name, Operands operands) override {
    if (over_budget_) return;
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
      if (item.kind == ContentOperand::Kind::number) {
        if (item.number < kWordGapOffset) {
          if (!text_room_.allows(text.size() + 1)) return stop_over_budget();
          text.push_back(' ');
        }
        pen -= item.number / 1000 * graphics_.text_size * scale;
      } else if (item.kind == ContentOperand::Kind::string) {
        glyphs_.clear();
        if (!glyph_room_.allows(item.bytes.size() * sizeof(ShownGlyph)) ||
            !decode_shown(graphics_.font, item.bytes, text, glyphs_, text_room_)) {
          return stop_over_budget();
        }
        for (const ShownGlyph& glyph : glyphs_) {
          pen += (glyph.advance * graphics_.text_size + graphics_.char_spacing +
                  (glyph.word_space ? graphics_.word_spacing : 0)) *
                 scale;
          if (!glyph.blank) ink = pen;
        }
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
    open_ = OpenSpan{};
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
};

// Why a page stopped the document.
enum class PageFailure : uint8_t { too_large, over_budget, out_of_memory, unreadable, too_many_forms };

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string over_budget_text(const ReadingBudget& budget) {
  return "reading its text needs more than the " + mebibytes(budget.limit()) +
         " of memory allowed for reading one document";
}

std::string failure_text(PageFailure failure, uint32_t page_number, const ReadingBudget& budget) {
  const std::string page = std::to_string(page_number);
  switch (failure) {
    case PageFailure::too_large:
      return "page " + page + " draws more than " + mebibytes(kMaxPageContentBytes) + " of content once decoded";
    case PageFailure::over_budget:
      return over_budget_text(budget) + " (page " + page + ")";
    case PageFailure::out_of_memory:
      return "out of memory while reading page " + page;
    case PageFailure::unreadable:
      return "page " + page + " could not be read";
    case PageFailure::too_many_forms:
      return "page " + page + " draws forms more than " + std::to_string(kMaxFormDrawsPerPage) + " times";
  }
  return "";
}

// What a reading keeps of each page.
enum class Keep : uint8_t { spans, layout };

// What a reading keeps, and of which pages it keeps the printable test's tallies: the test looks at the
// document's first kPrintableTestSpans spans, so no page after one that holds that many is looked at. Pages may
// be kept on several threads at once.
class Keeping {
 public:
  explicit Keeping(Keep what) : what_(what) {}
  Keeping(const Keeping&) = delete;
  Keeping& operator=(const Keeping&) = delete;

  [[nodiscard]] Keep what() const { return what_; }
  [[nodiscard]] bool tallies_wanted(uint32_t page) const { return page <= covering_.load(std::memory_order_relaxed); }
  void page_holds(uint32_t page, size_t spans) {
    if (spans < kPrintableTestSpans) return;
    uint32_t covering = covering_.load(std::memory_order_relaxed);
    while (page < covering && !covering_.compare_exchange_weak(covering, page, std::memory_order_relaxed)) {
    }
  }

 private:
  const Keep what_;
  std::atomic<uint32_t> covering_{UINT32_MAX};  // the first page known to hold the test's spans
};

struct PageOutcome {
  enum class State : uint8_t { spans, document_route, failed };
  State state = State::document_route;
  PageFailure failure = PageFailure::out_of_memory;  // when failed
  PageFrame frame;
  std::vector<types::PageSpan> spans;  // Keep::spans
  layout::PageLayout layout;           // Keep::layout, with the two below
  uint64_t span_count = 0;
  // Of the page's first spans, as many as the printable test might look at; 32 bits hold a span's characters,
  // since a document's text is read within a budget of far less than 4 GiB.
  std::vector<std::pair<uint32_t, uint32_t>> first_tallies;
  bool read_short = false;  // a stream did not decode to its end: the spans are what decoded
};

uint32_t clamped(uint64_t count) { return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX)); }

// Keeps what `keeping` asks of page `page`, read into `text`.
void keep_page(Keeping& keeping, uint32_t page, PageText& text, PageOutcome& outcome) {
  outcome.state = PageOutcome::State::spans;
  switch (keeping.what()) {
    case Keep::spans:
      outcome.spans.reserve(text.spans.size());
      for (const PageText::Span& span : text.spans) {
        const Placement& placed = span.placed;
        outcome.spans.push_back(
            types::PageSpan{page, placed.x, placed.y, placed.width, placed.height, std::string(text.text_of(span))});
      }
      return;
    case Keep::layout: {
      outcome.span_count = text.spans.size();
      const size_t tallied = keeping.tallies_wanted(page) ? std::min(text.spans.size(), kPrintableTestSpans) : 0;
      keeping.page_holds(page, text.spans.size());
      outcome.first_tallies.reserve(tallied);
      for (size_t i = 0; i < tallied; ++i) {
        const PrintableTally tally = printable_tally(text.text_of(text.spans[i]));
        outcome.first_tallies.emplace_back(clamped(tally.characters), clamped(tally.printable));
      }
      text.views.clear();
      text.views.reserve(text.spans.size());
      for (const PageText::Span& span : text.spans) {
        const Placement& placed = span.placed;
        text.views.push_back(layout::SpanView{placed.x, placed.y, placed.width, placed.height, text.text_of(span)});
      }
      outcome.layout = layout::lay_out_page(page, text.views);
      return;
    }
  }
}

PageOutcome failed(PageFailure failure) {
  PageOutcome outcome;
  outcome.state = PageOutcome::State::failed;
  outcome.failure = failure;
  return outcome;
}

// A page read by the document itself.
PageOutcome document_page_outcome(PdfDocument& document, uint32_t index, PageFrame frame, ReadingBudget& budget,
                                  Keeping& keeping, PageText& text) {
  try {
    PageSpanCollector collector(index + 1, frame, 0, budget, document.page_fonts(index), text);
    const ContentRead read = document.read_operations(index, collector);
    const bool within_budget = collector.finish();
    PageOutcome outcome;
    switch (read) {
      case ContentRead::read:
      case ContentRead::read_short:
        if (!within_budget) return failed(PageFailure::over_budget);
        keep_page(keeping, index + 1, text, outcome);
        outcome.read_short = read == ContentRead::read_short;
        return outcome;
      case ContentRead::unsplittable:
        // Losing the page without a word would report a statement with rows missing as read.
        return failed(within_budget ? PageFailure::unreadable : PageFailure::over_budget);
      case ContentRead::too_large:
        return failed(PageFailure::too_large);
      case ContentRead::over_budget:
        return failed(PageFailure::over_budget);
      case ContentRead::too_many_forms:
        return failed(PageFailure::too_many_forms);
    }
    return failed(PageFailure::out_of_memory);
  } catch (const std::bad_alloc&) {
    return failed(budget.exhausted() ? PageFailure::over_budget : PageFailure::out_of_memory);
  }
}

PdfSpanExtraction extraction_of(uint32_t page_count, std::vector<types::PageSpan> spans) {
  PdfSpanExtraction extraction;
  extraction.page_count = page_count;
  extraction.engine = kEngineContentStream;
  extraction.used_ocr = false;
  extraction.vector_span_count = spans.size();
  extraction.spans = std::move(spans);
  return extraction;
}

std::string load_error(const std::string& pdf_path, const std::string& message) {
  return "Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + message;
}

// The whole file in memory: qpdf then resolves objects from the buffer instead of seeking and reading the
// file for each one, which on a long statement costs more than all the rest of the reading.
Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return make_error("open " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return make_error("read " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
    }
    if (got == 0) break;
    try {
      bytes.append(buffer, static_cast<size_t>(got));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  return bytes;
}

// The document of the PDF at `pdf_path`: its file read now, or `bytes` when they were read from it before (the
// caller's bytes outlive the reading, so the document reads them where they are).
Result<std::unique_ptr<PdfDocument>> open_document(const std::string& pdf_path, const std::string* bytes,
                                                   ReadingBudget& budget) {
  std::string file;
  if (!bytes) {
    Result<std::string> read = read_whole_file(pdf_path);
    if (!read) return make_error(load_error(pdf_path, read.error()));
    file = std::move(read).value();
  }
  Result<std::unique_ptr<PdfDocument>> document = bytes ? PdfDocument::open_borrowed(*bytes, pdf_path, budget)
                                                        : PdfDocument::open(std::move(file), pdf_path, budget);
  if (!document) return make_error(load_error(pdf_path, document.error()));
  return document;
}

// The error of the first page that failed, in page order.
Status every_page_read(const std::vector<PageOutcome>& outcomes, const std::string& pdf_path,
                       const ReadingBudget& budget) {
  for (size_t index = 0; index < outcomes.size(); ++index) {
    const PageOutcome& outcome = outcomes[index];
    if (outcome.state == PageOutcome::State::failed) {
      return make_error(load_error(pdf_path, failure_text(outcome.failure, static_cast<uint32_t>(index + 1), budget)));
    }
  }
  // Every charge past the budget fails the page that made it; this only guards that rule.
  if (budget.exhausted()) {
    return make_error(load_error(pdf_path, over_budget_text(budget)));
  }
  return ok_status();
}

std::vector<uint32_t> pages_read_short(const std::vector<PageOutcome>& outcomes) {
  std::vector<uint32_t> pages;
  for (size_t index = 0; index < outcomes.size(); ++index) {
    if (outcomes[index].read_short) pages.push_back(static_cast<uint32_t>(index + 1));
  }
  return pages;
}

// The spans of every page in order, or the error of the first page that failed.
Result<PdfSpanExtraction> joined_spans(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                       const std::string& pdf_path, const ReadingBudget& budget) {
  if (Status read = every_page_read(outcomes, pdf_path, budget); !read) return Error{read.error()};
  size_t total = 0;
  for (const PageOutcome& outcome : outcomes) {
    if (outcome.state == PageOutcome::State::spans) total += outcome.spans.size();
  }
  std::vector<types::PageSpan> spans;
  spans.reserve(total);
  std::vector<uint32_t> read_short = pages_read_short(outcomes);
  for (PageOutcome& outcome : outcomes) {
    if (outcome.state != PageOutcome::State::spans) continue;
    spans.insert(spans.end(), std::make_move_iterator(outcome.spans.begin()),
                 std::make_move_iterator(outcome.spans.end()));
    std::vector<types::PageSpan>().swap(outcome.spans);  // the page's list goes while the next are joined
  }
  PdfSpanExtraction extraction = extraction_of(page_count, std::move(spans));
  extraction.pages_read_short = std::move(read_short);
  return extraction;
}

// The layout of every page with text in order, or the error of the first page that failed.
Result<PdfPageLayouts> joined_layouts(std::vector<PageOutcome>& outcomes, uint32_t page_count,
                                      const std::string& pdf_path, const ReadingBudget& budget) {
  if (Status read = every_page_read(outcomes, pdf_path, budget); !read) return Error{read.error()};
  PdfPageLayouts layouts;
  layouts.page_count = page_count;
  size_t with_text = 0;
  for (const PageOutcome& outcome : outcomes) {
    if (outcome.state == PageOutcome::State::spans && outcome.layout.storage.line_count > 0) ++with_text;
  }
  layouts.pages.reserve(with_text);
  layouts.pages_read_short = pages_read_short(outcomes);
  size_t tallied = 0;
  for (PageOutcome& outcome : outcomes) {
    if (outcome.state != PageOutcome::State::spans) continue;
    for (const auto& [characters, printable] : outcome.first_tallies) {
      if (tallied == kPrintableTestSpans) break;
      layouts.first_spans.characters += characters;
      layouts.first_spans.printable += printable;
      ++tallied;
    }
    layouts.span_count += outcome.span_count;
    if (outcome.layout.storage.line_count > 0) layouts.pages.push_back(std::move(outcome.layout));
    outcome = PageOutcome{};
  }
  return layouts;
}

// Stored content a worker decodes beyond this goes back to the document's route, which holds one page at a
// time: several workers each inflating a page up to the full page bound could hold hundreds of megabytes at once.
constexpr size_t kMaxWorkerContentBytes = size_t{8} << 20;
// Interpreting a page costs several times what reading it from the document costs: a few workers keep up
// with the one thread that reads the document.
constexpr unsigned kMaxWorkers = 6;
// Below this a document is read faster than threads start.
constexpr uint32_t kPagesPerWorker = 8;
// From this many pages on, what a released document held is handed back: a thousand pages leave about 8 MiB
// free, which the statement's rows soon take again (handed back, it would only be faulted in again); five
// thousand leave about 37 MiB.
constexpr uint32_t kGiveBackPages = 2000;

struct PageJob {
  uint32_t index = 0;
  PageFrame frame;
  std::vector<StoredContent> streams;
  FontTable fonts;
};

// What a thread reading pages keeps from page to page.
struct PageScratch {
  std::string content;
  PageText text;
};

// Decodes and interprets one page away from the document; a page the plain forms cannot cover is handed back.
PageOutcome stored_page_outcome(const PageJob& job, PageScratch& scratch, ReadingBudget& budget, Keeping& keeping) {
  std::string& content = scratch.content;
  try {
    PageOutcome outcome;
    outcome.frame = job.frame;
    if (budget.exhausted()) return failed(PageFailure::over_budget);
    content.clear();
    if (!join_stored_content(job.streams, std::min(kMaxPageContentBytes, kMaxWorkerContentBytes), content, budget)) {
      if (budget.exhausted()) return failed(PageFailure::over_budget);
      return outcome;
    }
    outcome.state = PageOutcome::State::spans;
    if (content.empty()) return outcome;
    PageSpanCollector collector(job.index + 1, job.frame, content.size(), budget, job.fonts, scratch.text);
    const bool plain = split_plain_content(content, collector);
    if (!collector.finish()) return failed(PageFailure::over_budget);
    if (!plain) {
      outcome.state = PageOutcome::State::document_route;
      return outcome;
    }
    keep_page(keeping, job.index + 1, scratch.text, outcome);
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed(budget.exhausted() ? PageFailure::over_budget : PageFailure::out_of_memory);
  }
}

// Pages handed from the reading thread to the workers, in page order. The reading thread waits while a worker
// that has started has this many pages before it: each waiting page holds its stored content, and the document
// holds the objects read for it, so a reading thread far ahead of the workers only adds to what the process holds.
constexpr size_t kMaxQueuedPages = 32;

class PageQueue {
 public:
  void push(PageJob job) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only a worker that is running takes pages off; until one is, nothing is waited for.
      room_.wait(lock, [&] { return jobs_.size() < kMaxQueuedPages || takers_ == 0; });
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Held by a worker for as long as it takes pages off, which it does until the queue is closed and empty.
  class Taking {
   public:
    explicit Taking(PageQueue& queue) : queue_(queue) {
      const std::lock_guard<std::mutex> lock(queue_.mutex_);
      ++queue_.takers_;
    }
    ~Taking() {
      {
        const std::lock_guard<std::mutex> lock(queue_.mutex_);
        --queue_.takers_;
      }
      queue_.room_.notify_all();
    }
    Taking(const Taking&) = delete;
    Taking& operator=(const Taking&) = delete;

   private:
    PageQueue& queue_;
  };

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Nullopt once the queue is closed and empty.
  std::optional<PageJob> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    PageJob job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    room_.notify_one();
    return job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<PageJob> jobs_;
  unsigned takers_ = 0;
  bool closed_ = false;
};

// Each outcome is written by exactly one thread; the caller reads them after join(). The destructor joins, so
// that no thread outlives an error thrown on the reading thread.
class PageWorkers {
 public:
  // Without a thread (none could start, or none is to spare) the calling thread does the work itself.
  PageWorkers(unsigned count, std::vector<PageOutcome>& outcomes, ReadingBudget& budget, Keeping& keeping)
      : outcomes_(outcomes), budget_(budget), keeping_(keeping), helpers_(count, [this] { work(); }) {}
  ~PageWorkers() { join(); }
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  void submit(PageJob job) {
    if (helpers_.count() == 0) {
      outcomes_[job.index] = stored_page_outcome(job, scratch_, budget_, keeping_);
      return;
    }
    queue_.push(std::move(job));
  }

  void join() {
    queue_.close();
    helpers_.join();
  }

 private:
  // Nothing leaves a worker: every failure, running out of memory included, is its page's outcome.
  void work() {
    const PageQueue::Taking taking(queue_);
    PageScratch scratch;
    while (std::optional<PageJob> job = queue_.pop()) {
      outcomes_[job->index] = stored_page_outcome(*job, scratch, budget_, keeping_);
    }
  }

  std::vector<PageOutcome>& outcomes_;
  ReadingBudget& budget_;
  Keeping& keeping_;
  PageQueue queue_;
  PageScratch scratch_;
  threads::Helpers helpers_;  // last: the workers start once everything they use is there
};

unsigned worker_count(uint32_t page_count) {
  return std::min(threads::spare_cores(kMaxWorkers), page_count / kPagesPerWorker);
}

// Reads every page, keeping what `keep` asks of it, and hands the pages to `join` (outcomes, page count, path,
// budget) for the result.
template <typename Join>
auto read_on_workers(const std::string& pdf_path, const std::string* bytes, ReadingBudget& budget, Keep keep,
                     Join join) -> decltype(join(std::declval<std::vector<PageOutcome>&>(), uint32_t{}, pdf_path,
                                                 std::as_const(budget))) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  const uint32_t page_count = document.page_count();
  std::vector<PageOutcome> outcomes(page_count);
  PageText text;  // for the pages this thread reads
  Keeping keeping(keep);
  {
    PageWorkers workers(worker_count(page_count), outcomes, budget, keeping);
    // The document is read on this thread only, page after page, as the serial reading does; a stop request
    // (stop_request.h) ends it between pages.
    for (uint32_t index = 0; index < page_count && !budget.exhausted() && !stop_request::requested(); ++index) {
      const PageFrame frame = page_frame(document.media_box(index));
      StoredPageContent stored = document.stored_content(index);
      switch (stored.route) {
        case StoredPageContent::Route::stored:
          workers.submit(PageJob{index, frame, std::move(stored.streams), document.page_fonts(index)});
          break;
        case StoredPageContent::Route::unreadable:
          outcomes[index] = failed(PageFailure::unreadable);
          break;
        case StoredPageContent::Route::document:
          outcomes[index] = document_page_outcome(document, index, frame, budget, keeping, text);
          break;
      }
    }
    workers.join();
  }
  if (stop_request::requested()) return make_error(load_error(pdf_path, stop_request::kStopped));
  for (uint32_t index = 0; index < page_count && !budget.exhausted(); ++index) {
    PageOutcome& outcome = outcomes[index];
    if (outcome.state == PageOutcome::State::document_route) {
      outcome = document_page_outcome(document, index, outcome.frame, budget, keeping, text);
    }
  }
  // Releasing a long document costs about as much as joining its pages: both at once. Without a thread the
  // document goes before the pages are joined, not after; should joining throw, the helper is joined on the way
  // out, before the document's holder goes.
  std::unique_ptr<PdfDocument> held = std::move(*opened);
  threads::Helpers release(page_count >= kPagesPerWorker && threads::spare_cores(1) > 0 ? 1 : 0,
                           [&held] { held.reset(); });
  if (release.count() == 0) held.reset();
  auto joined = join(outcomes, page_count, pdf_path, std::as_const(budget));
  release.join();
  // The document's objects were taken on this thread while it read, among blocks that stay: freed, most of them
  // would stay resident beside what the statement takes next.
  if (page_count >= kGiveBackPages) freed_memory::give_back();
  return joined;
}

Result<PdfSpanExtraction> spans_on_workers(const std::string& pdf_path, const std::string* bytes,
                                           ReadingBudget& budget) {
  return read_on_workers(pdf_path, bytes, budget, Keep::spans, joined_spans);
}

Result<PdfPageLayouts> layouts_on_workers(const std::string& pdf_path, const std::string* bytes,
                                          ReadingBudget& budget) {
  return read_on_workers(pdf_path, bytes, budget, Keep::layout, joined_layouts);
}

Result<PdfSpanExtraction> read_serially(const std::string& pdf_path, const std::string* bytes,
                                        ReadingBudget& budget) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  std::vector<PageOutcome> outcomes(document.page_count());
  PageText text;
  Keeping spans(Keep::spans);
  for (uint32_t index = 0; index < document.page_count(); ++index) {
    outcomes[index] =
        document_page_outcome(document, index, page_frame(document.media_box(index)), budget, spans, text);
    if (outcomes[index].state == PageOutcome::State::failed) break;
  }
  return joined_spans(outcomes, document.page_count(), pdf_path, budget);
}

// Running out of memory anywhere in the reading ends it with an error: never an abort, never a lost page.
template <typename Reading>
auto within_memory(const std::string& pdf_path, const std::string* bytes, uint64_t budget_bytes, Reading reading)
    -> decltype(reading(pdf_path, bytes, std::declval<ReadingBudget&>())) {
  ReadingBudget budget(budget_bytes);
  try {
    const memory_account::Carrying carrying(&budget.memory());
    return reading(pdf_path, bytes, budget);
  } catch (const std::bad_alloc&) {
    return make_error(load_error(
        pdf_path, budget.exhausted() ? over_budget_text(budget) : "out of memory while reading the document"));
  }
}

// Only the form draws of every page counted: the first page past the limit fails with the reader's error. What
// cannot be opened or decoded passes, for the route given the document to answer as it does.
Status form_draws_checked(const std::string& pdf_path, const std::string* bytes, ReadingBudget& budget) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return ok_status();
  PdfDocument& document = **opened;
  for (uint32_t index = 0; index < document.page_count(); ++index) {
    if (document.count_form_draws(index) == ContentRead::too_many_forms) {
      return make_error(load_error(pdf_path, failure_text(PageFailure::too_many_forms, index + 1, budget)));
    }
  }
  return ok_status();
}

}  // namespace

Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path) {
  return extract_content_stream_spans(pdf_path, kDefaultReadingBudgetBytes);
}

Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, spans_on_workers);
}

Result<PdfSpanExtraction> extract_content_stream_spans(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, spans_on_workers);
}

Result<PdfPageLayouts> read_content_stream_layouts(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, layouts_on_workers);
}

Result<PdfPageLayouts> read_content_stream_layouts(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, layouts_on_workers);
}

Result<PdfSpanExtraction> extract_content_stream_spans_serially(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, read_serially);
}

Status refuse_form_draws_past_limit(const std::string& pdf_path) {
  return within_memory(pdf_path, nullptr, kDefaultReadingBudgetBytes, form_draws_checked);
}

Status refuse_form_draws_past_limit(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, form_draws_checked);
}

bool is_size_limit_error(std::string_view error) {
  const auto contains = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };
  return contains("': out of memory while reading") || contains(" of memory allowed for reading one document") ||
         contains(" of content once decoded") || contains(" draws forms more than ");
}

void emit_measured_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x,
                        double y, double width, double font_size) {
  const std::string_view trimmed = text::trim(shown);
  if (trimmed.empty()) return;
  const std::optional<Placement> placed = placement_of(x, y, width, font_size);
  if (!placed) return;
  spans.push_back(types::PageSpan{page, placed->x, placed->y, placed->width, placed->height, std::string(trimmed)});
}

void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x, double y,
                       double font_size) {
  const std::string_view trimmed = text::trim(shown);
  emit_measured_text(spans, page, trimmed, x, y,
                     static_cast<double>(character_count(trimmed)) * font_size * kEstimatedAdvancePerCharacter,
                     font_size);
}

std::string decode_pdf_latin_bytes(std::string_view bytes) {
  std::string decoded;
  decoded.reserve(bytes.size());
  std::vector<ShownGlyph> glyphs;
  decode_shown(nullptr, bytes, decoded, glyphs);
  return decoded;
}

}  // namespace quorvel::pdf_ocr
