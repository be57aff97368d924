// Lays positioned text spans out into visual lines of cells, page by page, and flags page furniture as noise.
#include "statement/layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "statement/amount.h"
#include "statement/date.h"
#include "support/text.h"

namespace quorvel::layout {
namespace {

constexpr double kMinimumPageHeight = 792;
// Header text sitting this far below footer text means the producer measured y from the bottom.
constexpr double kTurnMargin = 40;
constexpr double kDefaultHeight = 10;
constexpr double kMinimumUsableHeight = 0.5;
constexpr double kEstimatedGlyphWidth = 0.55;  // of the height, per byte, when a producer gave no width
constexpr double kMinimumGlyphWidth = 0.45;    // of the height, per byte, as the least a text can cover
constexpr double kLineToleranceFactor = 0.45;
constexpr double kLineToleranceMin = 2.5;
constexpr double kLineToleranceMax = 6.5;
constexpr double kMergeFactor = 0.85;
constexpr double kMergeMin = 6;
constexpr double kMergeMax = 12;
constexpr double kTopBand = 0.16;
constexpr double kBottomBand = 0.86;

// NaN breaks the ordering every sort here relies on, and an infinite position turns into NaN as soon as a page
// is turned over, so a coordinate that is not a finite number is read as 0.
double usable_coordinate(double value) { return std::isfinite(value) ? value : 0; }

double usable_height(double height) {
  return std::isfinite(height) && height > kMinimumUsableHeight ? height : kDefaultHeight;
}

double usable_width(double width, double height, size_t text_bytes) {
  if (std::isfinite(width) && width >= 0) return width;
  return height * kEstimatedGlyphWidth * static_cast<double>(text_bytes);
}

bool contains(const text::ClassedText& lower, const text::Keyword& keyword) {
  return text::may_contain(lower, keyword) && lower.text.find(keyword.text) != std::string_view::npos;
}

constexpr text::Keyword kHeaderKeywords[] = {"statement",       "account summary", "chase", "wells fargo",
                                              "bank of america", "mercury",         "american express"};
constexpr text::Keyword kFooterKeywords[] = {"page ", "member fdic", "continued on next"};

bool is_header_span(const text::ClassedText& lower) {
  return std::any_of(std::begin(kHeaderKeywords), std::end(kHeaderKeywords),
                     [&](const text::Keyword& keyword) { return contains(lower, keyword); });
}

bool is_footer_span(const text::ClassedText& lower) {
  return lower.text.starts_with(kFooterKeywords[0].text) || contains(lower, kFooterKeywords[1]) ||
         contains(lower, kFooterKeywords[2]);
}

// False when the span's bytes rule out every header and footer keyword, as they do for amounts and dates.
bool may_be_header_or_footer(std::string_view span_text) {
  const text::ClassedText classes_only{{}, text::lower_byte_classes(span_text)};
  const auto possible = [&](const text::Keyword& keyword) { return text::may_contain(classes_only, keyword); };
  return std::any_of(std::begin(kHeaderKeywords), std::end(kHeaderKeywords), possible) ||
         std::any_of(std::begin(kFooterKeywords), std::end(kFooterKeywords), possible);
}

// `buffer` is one the caller reuses from line to line.
bool is_fixed_phrase_line(std::string_view line_text, std::string& buffer) {
  const text::ClassedText lower = text::lower_classed(text::trim(line_text), buffer);
  const std::string_view view = lower.text;
  const bool page_word = view.starts_with("page ") || contains(lower, " page ");
  if (page_word && (contains(lower, " of ") || contains(lower, "/"))) return true;
  if (view.starts_with("continued on next page") || view.starts_with("continued from previous page")) return true;
  static constexpr text::Keyword kPhrases[] = {"member fdic", "equal housing lender", "please examine this statement",
                                               "customer service:", "this page intentionally left blank"};
  return std::any_of(std::begin(kPhrases), std::end(kPhrases),
                     [&](const text::Keyword& phrase) { return contains(lower, phrase); });
}

// One span as the layout works with it: finite coordinates, usable sizes, upright position.
struct Piece {
  double x;
  double y;
  double width;
  double height;
  std::string_view text;  // untrimmed; points into the caller's span
};

bool is_blank(const SpanView& span) { return text::trim(span.text).empty(); }

// The page's height: its lowest text position, but never less than a Letter page.
double page_height_of(std::span<const SpanView> spans) {
  double height = 0;
  for (const SpanView& span : spans) {
    if (!is_blank(span)) height = std::max(height, usable_coordinate(span.y));
  }
  return std::max(height, kMinimumPageHeight);
}

// Blank spans need no skipping here: white space holds no header or footer word.
bool page_is_upside_down(std::span<const SpanView> spans) {
  double header_sum = 0;
  double footer_sum = 0;
  size_t header_count = 0;
  size_t footer_count = 0;
  std::string buffer;
  for (const SpanView& span : spans) {
    if (!may_be_header_or_footer(span.text)) continue;
    const text::ClassedText lower = text::lower_classed(span.text, buffer);
    const double y = usable_coordinate(span.y);
    if (is_header_span(lower)) header_sum += y, ++header_count;
    if (is_footer_span(lower)) footer_sum += y, ++footer_count;
  }
  if (header_count == 0 || footer_count == 0) return false;
  const double header_mean = header_sum / static_cast<double>(header_count);
  const double footer_mean = footer_sum / static_cast<double>(footer_count);
  return header_mean > footer_mean + kTurnMargin;
}

std::vector<Piece> pieces_of(std::span<const SpanView> spans, double page_height) {
  const bool turn = page_is_upside_down(spans);
  std::vector<Piece> pieces;
  pieces.reserve(spans.size());
  for (const SpanView& span : spans) {
    if (is_blank(span)) continue;
    const double y = usable_coordinate(span.y);
    const double height = usable_height(span.height);
    pieces.push_back(Piece{usable_coordinate(span.x), turn ? usable_coordinate(page_height - y) : y,
                           usable_width(span.width, height, span.text.size()), height, span.text});
  }
  return pieces;
}

// How far apart two pieces may sit vertically and still share a line: a share of the page's median text height.
double line_tolerance(const std::vector<Piece>& pieces) {
  std::vector<double> heights;
  heights.reserve(pieces.size());
  for (const Piece& piece : pieces) heights.push_back(piece.height);
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return std::clamp(kLineToleranceFactor * *middle, kLineToleranceMin, kLineToleranceMax);
}

// A page's lines while they are written: their texts one after another in one string, each line's cells in
// turn, and positions in place of views until the page gets storage of its own (store_page).
struct PageDraft {
  struct DraftCell {
    size_t offset;  // in `text`
    size_t size;
    double x;
    double right;
    double height;  // the first piece's: how close the next must come to join the cell
  };
  struct DraftLine {
    size_t cell_count;
    double y;
    uint32_t line_index;
  };
  std::string text;
  std::vector<DraftCell> cells;
  std::vector<DraftLine> lines;
};

// The pieces of one line, already in left-to-right order, merged into cells where they touch or nearly touch.
// The line's text is written as its cells' texts joined by ' ', so each cell's text is a slice of it.
void write_line(const Piece* first, const Piece* last, double line_y, uint32_t& line_index, PageDraft& draft) {
  const size_t first_cell = draft.cells.size();
  for (const Piece* piece = first; piece != last; ++piece) {
    const std::string_view trimmed = text::trim(piece->text);
    if (trimmed.empty()) continue;
    const double least_width = kMinimumGlyphWidth * piece->height * static_cast<double>(trimmed.size());
    const double right = piece->x + std::max(piece->width, least_width);
    if (draft.cells.size() > first_cell) {
      PageDraft::DraftCell& cell = draft.cells.back();
      draft.text += ' ';
      const double threshold = std::clamp(kMergeFactor * cell.height, kMergeMin, kMergeMax);
      if (piece->x - cell.right < threshold) {
        draft.text += trimmed;
        cell.size = draft.text.size() - cell.offset;
        cell.right = std::max(cell.right, right);
        continue;
      }
    }
    draft.cells.push_back(PageDraft::DraftCell{draft.text.size(), trimmed.size(), piece->x, right, piece->height});
    draft.text += trimmed;
  }
  const size_t cell_count = draft.cells.size() - first_cell;
  if (cell_count == 0) return;
  draft.lines.push_back(PageDraft::DraftLine{cell_count, line_y, ++line_index});
}

// The page's lines, viewing storage of their own sized to what they hold.
void store_page(const PageDraft& draft, double page_height, PageLayout& out) {
  if (draft.lines.empty()) return;
  PageStorage storage = page_storage(draft.lines.size(), draft.cells.size(), draft.text.size());
  std::copy(draft.text.begin(), draft.text.end(), storage.chars.begin());
  const char* text = storage.chars.data();
  for (size_t i = 0; i < draft.cells.size(); ++i) {
    const PageDraft::DraftCell& cell = draft.cells[i];
    std::construct_at(storage.cells.data() + i,
                      Cell{std::string_view(text + cell.offset, cell.size), cell.x, cell.right});
  }
  for (size_t i = 0; i < draft.lines.size(); ++i) {
    const PageDraft::DraftLine& drafted = draft.lines[i];
    std::construct_at(storage.lines.data() + i,
                      PageLine{drafted.y, static_cast<uint32_t>(drafted.cell_count), drafted.line_index});
  }
  out.page_height = page_height;
  out.storage = std::move(storage.text);
}

// The page's lines as the document holds them, appended to `lines`.
template <class Lines>
void append_visual_lines(const PageLayout& page, Lines& lines) {
  const std::span<const Cell> cells = page.storage.cells();
  size_t next_cell = 0;
  for (const PageLine& kept : page.storage.lines()) {
    VisualLine line;
    line.cells = cells.subspan(next_cell, kept.cell_count);
    next_cell += kept.cell_count;
    const std::string_view first = line.cells.front().text;
    const std::string_view last = line.cells.back().text;
    line.text = std::string_view(first.data(), static_cast<size_t>(last.data() + last.size() - first.data()));
    line.y = kept.y;
    line.page_height = page.page_height;
    line.page = page.page;
    line.line_index = kept.line_index;
    lines.push_back(line);
  }
}

void lay_out_lines(std::span<const SpanView> spans, PageLayout& out) {
  const double page_height = page_height_of(spans);
  std::vector<Piece> pieces = pieces_of(spans, page_height);
  if (pieces.empty()) return;
  const double tolerance = line_tolerance(pieces);
  // Producers mostly write text in reading order already; a stable sort of a sorted range changes nothing.
  const auto reading_order = [](const Piece& a, const Piece& b) {
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  };
  if (!std::is_sorted(pieces.begin(), pieces.end(), reading_order)) {
    std::stable_sort(pieces.begin(), pieces.end(), reading_order);
  }

  PageDraft draft;
  draft.cells.reserve(pieces.size());
  size_t text_bytes = 0;
  for (const Piece& piece : pieces) text_bytes += piece.text.size() + 1;
  draft.text.reserve(text_bytes);
  uint32_t line_index = 0;
  size_t start = 0;
  while (start < pieces.size()) {
    // A line keeps the position of the piece that opened it, so a slow drift down the page cannot chain
    // neighbouring rows into one line.
    const double line_y = pieces[start].y;
    size_t end = start + 1;
    while (end < pieces.size() && std::fabs(pieces[end].y - line_y) <= tolerance) ++end;
    const auto line_first = pieces.begin() + static_cast<std::ptrdiff_t>(start);
    const auto line_last = pieces.begin() + static_cast<std::ptrdiff_t>(end);
    const auto left_to_right = [](const Piece& a, const Piece& b) { return a.x < b.x; };
    if (!std::is_sorted(line_first, line_last, left_to_right)) std::stable_sort(line_first, line_last, left_to_right);
    write_line(pieces.data() + start, pieces.data() + end, line_y, line_index, draft);
    start = end;
  }
  store_page(draft, page_height, out);
}

enum class Band { none, top, bottom };

Band band_of(const VisualLine& line) {
  const double relative = line.y / line.page_height;
  if (relative <= kTopBand) return Band::top;
  if (relative >= kBottomBand) return Band::bottom;
  return Band::none;
}

// The key under which a band line is counted across pages, appended to `keys`; the band is part of it.
void append_band_key(Band band, std::string_view signature, std::string& keys) {
  switch (band) {
    case Band::none: keys += 'n'; break;
    case Band::top: keys += 't'; break;
    case Band::bottom: keys += 'b'; break;
  }
  keys += signature;
}

// A line that opens with a date and carries an amount with cents reads as a transaction row. Masking digits
// makes two such rows on different pages share a signature ("01/16 CARD PURCHASE 15.00" and
// "01/27 CARD PURCHASE 12.00"), and flagging them as repeated furniture would drop real rows silently.
bool looks_like_transaction_row(std::string_view line_text) {
  const std::string_view trimmed = text::trim(line_text);
  const std::string_view after_one = date::consume_n_tokens(trimmed, 1);
  const std::string_view first_token = trimmed.substr(0, trimmed.size() - after_one.size());
  const std::string_view after_two = date::consume_n_tokens(trimmed, 2);
  const std::string_view first_two = trimmed.substr(0, trimmed.size() - after_two.size());
  constexpr int32_t kAnyLeapYear = 2000;
  const bool opens_with_date =
      date::parse_transaction_date(text::trim(first_token), std::nullopt, kAnyLeapYear).has_value() ||
      date::parse_transaction_date(text::trim(first_two), std::nullopt, kAnyLeapYear).has_value();
  if (!opens_with_date) return false;
  std::string_view rest = after_one;
  while (!rest.empty()) {
    const std::string_view next = date::consume_n_tokens(rest, 1);
    const std::string_view token = text::trim(rest.substr(0, rest.size() - next.size()));
    if (token.find('.') != std::string_view::npos && amount::parse_amount_cents(token)) return true;
    rest = next;
  }
  return false;
}

// Which pages a band key was seen on; only "one page" versus "two or more" matters.
struct PagesSeen {
  uint32_t first_page = 0;
  bool several = false;
};

// Counts the page of a line under its key; the map views keys that outlive it.
void note_page(std::unordered_map<std::string_view, PagesSeen>& seen, std::string_view key, uint32_t page) {
  const auto [it, inserted] = seen.try_emplace(key, PagesSeen{page, false});
  if (!inserted && it->second.first_page != page) it->second.several = true;
}

// The line's text as printed, spacing aside: unlike the signature it keeps the digits, so rows of one shape
// differ by their dates and amounts while a balance line printed on every page stays the same.
std::string printed_text(std::string_view line_text) {
  std::string printed;
  printed.reserve(line_text.size());
  for (size_t offset = 0; offset < line_text.size();) {
    const text::Decoded decoded = text::decode_utf8(line_text, offset);
    if (!text::is_unicode_whitespace(decoded.code_point)) printed.append(line_text.substr(offset, decoded.length));
    offset += decoded.length;
  }
  return printed;
}

// A line of a document by its index there, with the key under which it is compared across pages.
struct KeyedLine {
  size_t line = 0;
  std::string_view key;  // in its page's band keys
};

// What noise flagging needs of each line of a document: whether it is a fixed phrase, and the key of each band
// line with something to compare.
struct NoiseFacts {
  std::vector<bool> fixed;
  std::vector<KeyedLine> band_lines;  // in line order
};

// Found on the page's own job. Band keys are taken on every page, even when the statement turns out to have one
// page only: a key then never stands on two pages, so no line is flagged for repeating.
void note_noise_facts(PageLayout& page) {
  std::vector<VisualLine> lines;
  lines.reserve(page.storage.line_count);
  append_visual_lines(page, lines);
  page.fixed_phrase.resize(lines.size());
  std::string buffer;
  for (size_t i = 0; i < lines.size(); ++i) {
    page.fixed_phrase[i] = is_fixed_phrase_line(lines[i].text, buffer);
    // Only band lines with something to compare get a key, so that a long statement's body costs nothing here.
    const Band band = band_of(lines[i]);
    if (band == Band::none) continue;
    const std::string signature = normalize_noise_signature(lines[i].text);
    if (signature.empty()) continue;
    const size_t before = page.band_keys.size();
    append_band_key(band, signature, page.band_keys);
    page.band_lines.push_back(
        BandLine{static_cast<uint32_t>(i), static_cast<uint32_t>(page.band_keys.size() - before)});
  }
}

// `facts` covers every line of `lines`, its band lines numbered in the same list.
uint32_t flag_noise(std::span<VisualLine> lines, const NoiseFacts& facts) {
  const std::vector<bool>& fixed = facts.fixed;
  std::unordered_map<std::string_view, PagesSeen> seen;
  for (const KeyedLine& band_line : facts.band_lines) note_page(seen, band_line.key, lines[band_line.line].page);

  // A repeated band line that reads as a transaction row is furniture only where the very same text stands on
  // two or more pages; rows of one shape on later pages differ in their dates or amounts and stay rows.
  std::vector<bool> repeated(lines.size());
  std::vector<size_t> row_lines;  // repeated lines that read as rows, in line order
  std::vector<size_t> row_key_ends;  // where each one's key ends in row_keys
  std::string row_keys;
  for (const KeyedLine& band_line : facts.band_lines) {
    if (!seen.find(band_line.key)->second.several) continue;
    const size_t i = band_line.line;
    if (!looks_like_transaction_row(lines[i].text)) {
      repeated[i] = true;
      continue;
    }
    row_lines.push_back(i);
    append_band_key(band_of(lines[i]), printed_text(lines[i].text), row_keys);
    row_key_ends.push_back(row_keys.size());
  }
  const auto row_key = [&](size_t row) {
    const size_t begin = row == 0 ? 0 : row_key_ends[row - 1];
    return std::string_view(row_keys).substr(begin, row_key_ends[row] - begin);
  };
  std::unordered_map<std::string_view, PagesSeen> rows_seen;
  for (size_t row = 0; row < row_lines.size(); ++row) note_page(rows_seen, row_key(row), lines[row_lines[row]].page);
  for (size_t row = 0; row < row_lines.size(); ++row) {
    repeated[row_lines[row]] = rows_seen.find(row_key(row))->second.several;
  }

  uint32_t flagged = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    VisualLine& line = lines[i];
    bool noise = fixed[i];
    if (repeated[i]) {
      // A title repeated at the top of every page is furniture from page 2 on, but on the first page it is
      // where the statement names itself, so it stays readable there.
      noise = noise || band_of(line) == Band::bottom || line.page >= 2;
    }
    line.is_noise = noise;
    if (noise) ++flagged;
  }
  return flagged;
}

}  // namespace

namespace {
// Where a page's cells begin in its block: after its lines.
size_t cells_offset(size_t line_count) { return line_count * sizeof(PageLine); }
}  // namespace

std::span<const PageLine> PageText::lines() const {
  if (line_count == 0) return {};
  return std::span<const PageLine>(reinterpret_cast<const PageLine*>(block.data()), line_count);
}

std::span<const Cell> PageText::cells() const {
  if (cell_count == 0) return {};
  return std::span<const Cell>(reinterpret_cast<const Cell*>(block.data() + cells_offset(line_count)), cell_count);
}

PageStorage page_storage(size_t lines, size_t cells, size_t text_bytes) {
  static_assert(std::is_trivially_destructible_v<PageLine> && std::is_trivially_destructible_v<Cell>);
  static_assert(alignof(PageLine) <= alignof(std::max_align_t) && alignof(Cell) <= alignof(PageLine));
  static_assert(sizeof(PageLine) % alignof(Cell) == 0);
  const size_t cells_at = cells_offset(lines);
  const size_t chars_at = cells_at + cells * sizeof(Cell);
  PageStorage storage;
  storage.text.block = page_memory::Block(chars_at + text_bytes);
  storage.text.line_count = lines;
  storage.text.cell_count = cells;
  std::byte* const base = storage.text.block.data();
  if (base == nullptr) return storage;
  auto* const first_line = reinterpret_cast<PageLine*>(base);
  auto* const first_cell = reinterpret_cast<Cell*>(base + cells_at);
  storage.lines = std::span<PageLine>(first_line, lines);
  storage.cells = std::span<Cell>(first_cell, cells);
  storage.chars = std::span<char>(reinterpret_cast<char*>(base + chars_at), text_bytes);
  return storage;
}

DocumentLayout build_document_layout(const std::vector<types::PageSpan>& spans) {
  return build_document_layout(spans, jobs::run_in_order);
}

PageLayout lay_out_page(uint32_t page, std::span<const SpanView> spans) {
  PageLayout laid_out;
  laid_out.page = page;
  lay_out_lines(spans, laid_out);
  note_noise_facts(laid_out);
  return laid_out;
}

DocumentLayout join_pages(std::vector<PageLayout>&& pages) {
  DocumentLayout layout;
  size_t distinct_pages = 0;
  uint32_t highest_page = 0;
  size_t line_count = 0;
  size_t band_line_count = 0;
  for (const PageLayout& page : pages) {
    if (page.storage.line_count == 0) continue;
    ++distinct_pages;
    highest_page = page.page;  // pages come ascending
    line_count += page.storage.line_count;
    band_line_count += page.band_lines.size();
  }
  layout.page_count = std::max(static_cast<uint32_t>(std::min<size_t>(distinct_pages, UINT32_MAX)), highest_page);

  layout.lines.reserve(line_count);
  layout.pages.reserve(distinct_pages);
  NoiseFacts noise;
  noise.fixed.reserve(line_count);
  noise.band_lines.reserve(band_line_count);
  for (PageLayout& page : pages) {
    const size_t first_line = layout.lines.size();
    append_visual_lines(page, layout.lines);
    if (page.storage.line_count > 0) layout.pages.push_back(std::move(page.storage));
    noise.fixed.insert(noise.fixed.end(), page.fixed_phrase.begin(), page.fixed_phrase.end());
    std::vector<bool>().swap(page.fixed_phrase);
    size_t key_at = 0;
    for (const BandLine& band_line : page.band_lines) {
      noise.band_lines.push_back(
          KeyedLine{first_line + band_line.line, std::string_view(page.band_keys).substr(key_at, band_line.key_size)});
      key_at += band_line.key_size;
    }
  }
  layout.filtered_noise_lines = flag_noise(layout.lines, noise);  // the keys are the pages' until here
  std::vector<PageLayout>().swap(pages);
  return layout;
}

DocumentLayout build_document_layout(const std::vector<types::PageSpan>& spans, const jobs::Runner& runner) {
  std::vector<const types::PageSpan*> kept;
  kept.reserve(spans.size());
  for (const types::PageSpan& span : spans) {
    if (!text::trim(span.text).empty()) kept.push_back(&span);
  }
  // Pages are grouped by sorting rather than by indexing, so a wild page number costs nothing.
  const auto by_page = [](const types::PageSpan* a, const types::PageSpan* b) { return a->page < b->page; };
  if (!std::is_sorted(kept.begin(), kept.end(), by_page)) std::stable_sort(kept.begin(), kept.end(), by_page);

  struct PageGroup {
    size_t begin = 0;
    size_t end = 0;
  };
  std::vector<PageGroup> groups;
  for (size_t start = 0; start < kept.size();) {
    const uint32_t page = kept[start]->page;
    size_t end = start;
    while (end < kept.size() && kept[end]->page == page) ++end;
    groups.push_back(PageGroup{start, end});
    start = end;
  }
  // Pages are laid out independently of each other, and what noise flagging asks of each line is found there too.
  std::vector<PageLayout> pages(groups.size());
  runner(groups.size(), [&](size_t index) {
    const PageGroup& group = groups[index];
    std::vector<SpanView> views;
    views.reserve(group.end - group.begin);
    for (size_t i = group.begin; i < group.end; ++i) {
      const types::PageSpan& span = *kept[i];
      views.push_back(SpanView{span.x, span.y, span.width, span.height, span.text});
    }
    pages[index] = lay_out_page(kept[group.begin]->page, views);
  });
  return join_pages(std::move(pages));
}

std::string normalize_noise_signature(std::string_view line_text) {
  std::string signature;
  signature.reserve(line_text.size());
  for (size_t offset = 0; offset < line_text.size();) {
    const text::Decoded decoded = text::decode_utf8(line_text, offset);
    const char first = line_text[offset];
    if (text::is_unicode_whitespace(decoded.code_point)) {
      // dropped: spacing differs from page to page
    } else if (text::is_ascii_digit(first)) {
      signature += '#';
    } else if (text::is_ascii_alpha(first)) {
      signature += static_cast<char>(first >= 'A' && first <= 'Z' ? first - 'A' + 'a' : first);
    } else {
      signature.append(line_text.substr(offset, decoded.length));
    }
    offset += decoded.length;
  }
  return signature;
}

}  // namespace quorvel::layout
