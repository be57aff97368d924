// Text runs from character boxes, recognised word placement and the bounded rendering resolution.
#include "bridge/bridge_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quorvel::bridge {
namespace {

using poppler_pdf::Box;
using poppler_pdf::PageSize;
using poppler_pdf::PageText;
using poppler_pdf::Word;
using types::PageSpan;

// A word of single-byte characters, each 5 points wide and 10 tall at `top`, starting at `lefts`.
Word word_at(const std::string& text, std::vector<double> lefts, double top = 100, bool space_after = false) {
  // Each character box is 5 wide, so the word box runs from the first left edge to the last left
  // edge plus 5; lefts {10, 18} give a box at 10 with width 13.
  Word word;
  word.text = text;
  for (double left : lefts) word.char_boxes.push_back(Box{left, top, 5, 10});
  word.box = Box{lefts.front(), top, lefts.back() + 5 - lefts.front(), 10};
  word.space_after = space_after;
  return word;
}

struct RunCase {
  const char* name;
  std::vector<Word> words;
  std::vector<std::string> texts;
};

// The gap is the next left edge minus the previous right edge. With A at 10..15, B at 19.5 leaves
// a gap of 4.5 and joins, while 19.51 splits. B at 9 steps back exactly 6 from 15 and joins. Tops
// may differ by up to 3.5.
TEST(TextRunSpans, CharactersJoinUntilAGapAStepBackABaselineShiftOrWhiteSpace) {
  const std::vector<RunCase> cases = {
      {"3 points apart join", {word_at("AB", {10, 18})}, {"AB"}},
      {"a gap of exactly 4.5 joins", {word_at("AB", {10, 19.5})}, {"AB"}},
      {"a gap just over 4.5 splits", {word_at("AB", {10, 19.51})}, {"A", "B"}},
      {"a step back of exactly 6 joins", {word_at("AB", {10, 9})}, {"AB"}},
      {"a step back past 6 splits", {word_at("AB", {10, 8.99})}, {"A", "B"}},
      {"a baseline 3.5 lower joins", {word_at("A", {10}), word_at("B", {15}, 103.5)}, {"AB"}},
      {"a baseline past 3.5 higher splits", {word_at("A", {10}), word_at("B", {15}, 96.49)}, {"A", "B"}},
      {"white space after a word ends the run", {word_at("A", {10}, 100, true), word_at("B", {15})}, {"A", "B"}},
      {"words without white space between them join", {word_at("A", {10}), word_at("B", {15})}, {"AB"}},
      {"a space character ends the run", {word_at("A B", {10, 15, 20})}, {"A", "B"}},
      {"a tab ends the run", {word_at("A\tB", {10, 15, 20})}, {"A", "B"}},
      {"a line feed ends the run", {word_at("A\nB", {10, 15, 20})}, {"A", "B"}},
      {"a run of only no-break spaces gives nothing", {word_at("\xC2\xA0\xC2\xA0", {10, 15})}, {}},
      {"no-break spaces join the run and are trimmed at its ends",
       {word_at("\xC2\xA0" "A\xC2\xA0" "B\xC2\xA0", {10, 15, 20, 25, 30})},
       {"A\xC2\xA0" "B"}},
  };
  for (const RunCase& test : cases) {
    std::vector<std::string> texts;
    // Only the texts are compared here; positions are checked in the next test.
    for (const PageSpan& span : text_run_spans(PageText{test.words}, 1)) texts.push_back(span.text);
    EXPECT_EQ(texts, test.texts) << test.name;
  }
}

// x is the run's left edge after rounding (72.004 becomes 72), and y is the middle of the run's
// real box; a height under 8 is raised to 8 without moving that middle.
TEST(TextRunSpans, ASpanSitsAtTheRunsLeftEdgeAndVerticalMiddle) {
  Word small = word_at("x", {72.004});
  small.char_boxes[0] = Box{72.004, 100, 6, 5};
  Word tall_pair = word_at("Hi", {100, 107});
  tall_pair.char_boxes[1] = Box{107, 98, 5, 14};  // widens the run upward and downward
  const std::vector<PageSpan> spans = text_run_spans(PageText{{small, tall_pair}}, 3);
  const std::vector<PageSpan> expected = {
      {3, 72, 102.5, 6, 8, "x"},         // 5 points tall: the height floor is 8
      {3, 100, 105, 12, 14, "Hi"},      // top 98, bottom 112
  };
  EXPECT_EQ(spans, expected);
}

TEST(TextRunSpans, AWordWhoseGlyphsDoNotPairWithItsCharactersIsOneUnit) {
  // The ligature has no character boxes, so the three characters cannot pair with glyphs and the
  // whole word box is used: y is 200 plus half of 10.
  Word ligature;
  ligature.text = "\xEF\xAC\x81ne";  // fi ligature, n, e
  ligature.box = Box{50, 200, 30, 10};
  const std::vector<PageSpan> spans = text_run_spans(PageText{{ligature}}, 1);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (PageSpan{1, 50, 205, 30, 10, "\xEF\xAC\x81ne"}));
}

// Each side is checked on its own and replaced with 612 or 792 points; {0, 500} keeps its valid
// height of 500.
TEST(OcrPageSize, ASideThatIsNotAPositiveFiniteNumberBecomesLetterSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<PageSize> reported;
    double width;
    double height;
  };
  const std::vector<Case> cases = {
      {PageSize{595.3, 841.9}, 595.3, 841.9}, {PageSize{612, 0}, 612, 792}, {PageSize{0, 500}, 612, 500},
      {PageSize{-10, -10}, 612, 792},         {PageSize{nan, inf}, 612, 792}, {std::nullopt, 612, 792},
  };
  for (const Case& test : cases) {
    const PageSize size = ocr_page_size(test.reported);
    EXPECT_EQ(size.width, test.width);
    EXPECT_EQ(size.height, test.height);
  }
}

TEST(OcrResolution, LetterPagesRenderAt300DotsPerInchAndHugePagesWithinTheBound) {
  EXPECT_EQ(ocr_resolution(PageSize{612, 792}), 300);
  // 1224 × 1584 points at 300 dpi is 17 × 22 inches, 5100 × 6600 pixels, so kMaxRenderPixels is at
  // least that many.
  EXPECT_EQ(ocr_resolution(PageSize{1224, 1584}), 300);  // 5100 x 6600 pixels, about 34 megapixels
  for (const PageSize page : {PageSize{14400, 14400}, PageSize{1e7, 1e7}, PageSize{1e12, 3}, PageSize{3e7, 1},
                              PageSize{1e200, 1e200}, PageSize{1e300, 1e-300}}) {
    const double dpi = ocr_resolution(page);
    // Pixels are counted as the test expects rendering to count them, each side rounded up.
    const double pixels = std::ceil(page.width * dpi / 72) * std::ceil(page.height * dpi / 72);
    EXPECT_GT(dpi, 0) << page.width << " x " << page.height;
    EXPECT_LT(dpi, 300) << page.width << " x " << page.height;
    EXPECT_LE(pixels, kMaxRenderPixels) << page.width << " x " << page.height;
  }
  // Close to the bound rather than needlessly coarse.
  const double dpi = ocr_resolution(PageSize{14400, 14400});
  // The square page must use more than 95% of the pixel bound, so the resolution is not lowered
  // further than needed.
  EXPECT_GT(std::ceil(14400 * dpi / 72) * std::ceil(14400 * dpi / 72), 0.95 * kMaxRenderPixels);
}

TEST(RecognisedSpans, WordBoxesArePlacedOnThePageWithWidthAndHeightFloors) {
  using tesseract_ocr::PixelBox;
  using tesseract_ocr::RecognisedLine;
  // Page 2 is 612 × 792 points drawn from 2550 × 3300 pixels, so both axes scale by 0.24 points
  // per pixel: Deposit at 300, 600 becomes 72, 144. Blank words, words without boxes on a line
  // without a box, and blank lines give no span. A line whose words all lack boxes becomes one
  // span from the line's text and box.
  const std::vector<RecognisedLine> lines = {
      {"Deposit 1,200.00", PixelBox{300, 600, 900, 640},
       {{"Deposit", PixelBox{300, 600, 400, 640}}, {"1,200.00", PixelBox{700, 601, 900, 640}}}},
      {"thin", PixelBox{10, 10, 11, 22}, {{"|", PixelBox{10, 10, 11, 22}}}},
      {"", std::nullopt, {{"  ", PixelBox{0, 0, 50, 50}}, {"lost", std::nullopt}}},
      {"Whole line", PixelBox{100, 1000, 500, 1050}, {{"Whole", std::nullopt}, {"line", std::nullopt}}},
      {"   ", PixelBox{100, 1100, 500, 1150}, {}},
  };
  const std::vector<PageSpan> expected = {
      {2, 72, 144, 24, 9.6, "Deposit"},
      {2, 168, 144, 48, 9.36, "1,200.00"},  // at its line's top, a pixel above its own
      {2, 2.4, 2.4, 1, 6, "|"},  // 0.24 x 2.88 points
      {2, 24, 240, 96, 12, "Whole line"},
  };
  EXPECT_EQ(recognised_spans(lines, 2, 2550, 3300, PageSize{612, 792}), expected);
}

TEST(RecognisedSpans, TheWordsOfOneLineShareItsTopADashBeforeAnAmountIsItsMinusSignAndASplitMonthJoins) {
  using tesseract_ocr::PixelBox;
  // "Statement period: March 1, 2024 - March 31, 2024" with the dash's box 17 pixels (4 points) below the
  // words, and a debit whose minus sign was read as an em dash.
  const std::vector<tesseract_ocr::RecognisedLine> lines = {
      {"March 1, 2024 \xE2\x80\x94 March 31", PixelBox{300, 600, 1500, 650},
       {{"2024", PixelBox{300, 602, 450, 650}},
        {"\xE2\x80\x94", PixelBox{470, 619, 520, 625}},
        {"March", PixelBox{540, 600, 700, 650}}}},
      {"Card \xE2\x80\x94$3,023.11 \xE2\x80\x95" "125.00", PixelBox{300, 700, 1500, 750},
       {{"Card\xE2\x80\x94", PixelBox{300, 700, 450, 750}},
        {"\xE2\x80\x94$3,023.11", PixelBox{500, 701, 800, 750}},
        {"\xE2\x80\x95" "125.00", PixelBox{900, 701, 1100, 750}}}},
      // A month's name split by the recogniser, and a minus sign read as two dashes.
      {"J anuary 31, 2024 --$7,023.21", PixelBox{300, 800, 1500, 850},
       {{"J", PixelBox{300, 800, 320, 850}},
        {"anuary", PixelBox{330, 800, 500, 850}},
        {"31,", PixelBox{530, 800, 600, 850}},
        {"--$7,023.21", PixelBox{900, 801, 1100, 850}}}},
  };
  std::vector<std::string> texts;
  // With y = 0.24 × line top, 600, 700 and 800 pixels give 144, 168 and 192, the values stored
  // here times 100.
  for (const PageSpan& span : recognised_spans(lines, 1, 2550, 3300, PageSize{612, 792})) {
    texts.push_back(span.text + " @" + std::to_string(static_cast<int>(span.y * 100)));
  }
  // A dash on its own or after a word stays as read; a dash or double dash just before an amount
  // becomes one ASCII minus, and "J" followed by "anuary" becomes January.
  const std::vector<std::string> expected = {
      "2024 @14400", "\xE2\x80\x94 @14400", "March @14400",
      "Card\xE2\x80\x94 @16800", "-$3,023.11 @16800", "-125.00 @16800",
      "January @19200", "31, @19200", "-$7,023.21 @19200",
  };
  EXPECT_EQ(texts, expected);
}

TEST(RecognisedSpans, EachAxisIsScaledOnItsOwn) {
  using tesseract_ocr::PixelBox;
  const std::vector<tesseract_ocr::RecognisedLine> lines = {
      {"A", PixelBox{100, 100, 200, 200}, {{"A", PixelBox{100, 100, 200, 200}}}}};
  // A 200 × 400 pixel image onto a 100 × 100 page scales x by 0.5 and y by 0.25, so the box at
  // 100..200 becomes x 50 and width 50, but y 25 and height 25.
  const std::vector<PageSpan> expected = {{1, 50, 25, 50, 25, "A"}};
  EXPECT_EQ(recognised_spans(lines, 1, 200, 400, PageSize{100, 100}), expected);
}

}  // namespace
}  // namespace quorvel::bridge
