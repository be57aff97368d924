// Tests for laying spans out into lines and cells, turning pages over and flagging page furniture.
#include "statement/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "layout_compare.h"

namespace quorvel::layout {
namespace {

using types::PageSpan;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

PageSpan span(uint32_t page, double x, double y, std::string text, double width = 20, double height = 10) {
  return PageSpan{page, x, y, width, height, std::move(text)};
}

// Concatenation by appending; `"p" + std::string` trips a false -Wrestrict in g++ 12 at -O3.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

std::vector<std::string> line_texts(const DocumentLayout& layout) {
  std::vector<std::string> texts;
  for (const VisualLine& line : layout.lines) texts.emplace_back(line.text);
  return texts;
}

std::vector<std::string> cell_texts(const VisualLine& line) {
  std::vector<std::string> texts;
  for (const Cell& cell : line.cells) texts.emplace_back(cell.text);
  return texts;
}

std::vector<std::string> noise_texts(const DocumentLayout& layout) {
  std::vector<std::string> texts;
  for (const VisualLine& line : layout.lines) {
    if (line.is_noise) texts.push_back(cat({"p", std::to_string(line.page), " ", line.text}));
  }
  return texts;
}

using testing::expect_same_layout;

TEST(LayoutTest, BlankInputGivesEmptyLayout) {
  const std::vector<std::vector<PageSpan>> inputs = {
      {},
      {span(1, 10, 10, ""), span(2, 10, 10, "   "), span(3, 10, 10, "\t\n")},
      {span(1, 10, 10, "\xC2\xA0\xE3\x80\x80")},  // no-break and ideographic spaces
  };
  for (const auto& spans : inputs) {
    const DocumentLayout layout = build_document_layout(spans);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_EQ(layout.page_count, 0u);
    EXPECT_EQ(layout.filtered_noise_lines, 0u);
  }
}

TEST(LayoutTest, PageCountIsDistinctPagesOrHighestPage) {
  struct Case {
    std::vector<uint32_t> pages;  // one span per entry
    uint32_t page_count;
    std::vector<uint32_t> line_pages;
  };
  const Case cases[] = {
      {{1}, 1, {1}},
      {{3, 1}, 3, {1, 3}},          // page 2 has no lines; pages come out ascending
      {{0}, 1, {0}},                // one page numbered 0 is still one page
      {{0, 1}, 2, {0, 1}},
      {{5, 5}, 5, {5}},
      {{4294967295u}, 4294967295u, {4294967295u}},  // must not size anything by page number
      {{4294967295u, 1, 4294967295u}, 4294967295u, {1, 4294967295u}},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    for (uint32_t page : c.pages) spans.push_back(span(page, 10, 100, "text"));
    spans.push_back(span(2, 10, 100, "  "));  // blank spans never make a page
    const DocumentLayout layout = build_document_layout(spans);
    EXPECT_EQ(layout.page_count, c.page_count) << c.pages.front();
    std::vector<uint32_t> line_pages;
    for (const VisualLine& line : layout.lines) line_pages.push_back(line.page);
    EXPECT_EQ(line_pages, c.line_pages) << c.pages.front();
  }
}

TEST(LayoutTest, PageHeightIsLowestTextButAtLeastLetter) {
  struct Case {
    std::vector<double> ys;
    double height;
  };
  const Case cases[] = {
      {{100, 600}, 792},
      {{100, 900}, 900},
      {{-50}, 792},
      {{100, kNaN}, 792},
      {{100, kInf}, 792},
      {{1000, -kInf}, 1000},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    for (double y : c.ys) spans.push_back(span(1, 10, y, "x"));
    const DocumentLayout layout = build_document_layout(spans);
    ASSERT_FALSE(layout.lines.empty());
    for (const VisualLine& line : layout.lines) EXPECT_EQ(line.page_height, c.height) << c.ys.back();
  }
}

TEST(LayoutTest, LineToleranceFollowsMedianHeight) {
  struct Case {
    std::vector<double> heights;  // of the two pieces and of extra pieces far below
    double second_y;              // the first piece sits at 100
    bool same_line;
  };
  const Case cases[] = {
      {{10, 10}, 104.5, true},  // tolerance 4.5, inclusive
      {{10, 10}, 104.51, false},
      {{10, 10}, 95.5, true},  // distance counts both ways
      {{4, 4}, 102.5, true},   // 1.8 raised to 2.5
      {{4, 4}, 102.51, false},
      {{20, 20}, 106.5, true},  // 9 lowered to 6.5
      {{20, 20}, 106.51, false},
      {{4, 20}, 106, true},           // upper median of two: 20
      {{4, 4, 20, 20}, 106, true},    // upper median of four: 20
      {{4, 4, 4, 20, 20}, 103, false},  // median 4
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans = {span(1, 10, 100, "first", 20, c.heights[0]),
                                   span(1, 200, c.second_y, "second", 20, c.heights[1])};
    for (size_t i = 2; i < c.heights.size(); ++i) {
      spans.push_back(span(1, 10, 300 + 50 * static_cast<double>(i), "extra", 20, c.heights[i]));
    }
    const DocumentLayout layout = build_document_layout(spans);
    ASSERT_FALSE(layout.lines.empty());
    const bool same = layout.lines[0].cells.size() == 2;
    EXPECT_EQ(same, c.same_line) << c.heights.size() << " " << c.second_y;
  }
}

TEST(LayoutTest, LinePositionIsFixedByItsFirstPiece) {
  // 104 joins 100; 108 is compared with 100, not with 104, so it opens a new line.
  const DocumentLayout layout = build_document_layout(
      {span(1, 300, 108, "c"), span(1, 10, 100, "a"), span(1, 150, 104, "b")});
  EXPECT_EQ(line_texts(layout), (std::vector<std::string>{"a b", "c"}));
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].y, 100);
  EXPECT_EQ(layout.lines[1].y, 108);
  EXPECT_EQ(layout.lines[0].line_index, 1u);
  EXPECT_EQ(layout.lines[1].line_index, 2u);
}

TEST(LayoutTest, JitteredRowIsOneLineLeftToRight) {
  // A transaction row whose pieces wobble a little vertically and arrive out of order.
  const DocumentLayout layout = build_document_layout({
      span(1, 480, 201.3, "1,250.00", 40),
      span(1, 40, 200.0, "01/05", 25),
      span(1, 120, 199.2, "ACH DEPOSIT", 60),
      span(1, 400, 200.8, "-", 4),
      span(1, 40, 230, "01/06", 25),
  });
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(cell_texts(layout.lines[0]), (std::vector<std::string>{"01/05", "ACH DEPOSIT", "-", "1,250.00"}));
  EXPECT_EQ(layout.lines[0].text, "01/05 ACH DEPOSIT - 1,250.00");
  EXPECT_EQ(layout.lines[0].y, 199.2);  // the topmost piece opens the line
  EXPECT_EQ(layout.lines[1].text, "01/06");
}

TEST(LayoutTest, CloseSpansMergeIntoOneCell) {
  struct Case {
    double height;
    double gap;  // between the first piece's right edge (x 0, width 50) and the second piece
    bool merged;
  };
  const Case cases[] = {
      {10, 8, true},  // threshold 8.5
      {10, 8.5, false},
      {10, 0, true},
      {10, -30, true},  // overlap
      {4, 5.99, true},  // 3.4 raised to 6
      {4, 6, false},
      {20, 11.99, true},  // 17 lowered to 12
      {20, 12, false},
      {20, 40, false},
  };
  for (const Case& c : cases) {
    const DocumentLayout layout = build_document_layout(
        {span(1, 0, 100, "ACME", 50, c.height), span(1, 50 + c.gap, 100, "CORP", 10, c.height)});
    ASSERT_EQ(layout.lines.size(), 1u);
    const VisualLine& line = layout.lines[0];
    EXPECT_EQ(line.text, "ACME CORP");
    EXPECT_EQ(line.cells.size(), c.merged ? 1u : 2u) << c.height << " " << c.gap;
  }
}

TEST(LayoutTest, MergedCellKeepsFirstPieceAndWidestRight) {
  // The merge threshold comes from the cell's first piece (height 20: 12), not from the joining piece.
  const DocumentLayout layout = build_document_layout({
      span(1, 0, 100, "  Wire  ", 50, 20),
      span(1, 60, 102, "to", 5, 4),
      span(1, 20, 101, "\xC2\xA0" "Acme", 10, 10),  // overlaps the first piece, ends inside it
  });
  ASSERT_EQ(layout.lines.size(), 1u);
  ASSERT_EQ(layout.lines[0].cells.size(), 1u);
  const Cell& cell = layout.lines[0].cells[0];
  EXPECT_EQ(cell.text, "Wire Acme to");
  EXPECT_EQ(cell.x, 0);
  EXPECT_EQ(cell.right, 65);
}

TEST(LayoutTest, EqualPositionsKeepInputOrder) {
  EXPECT_EQ(build_document_layout({span(1, 10, 100, "A"), span(1, 10, 100, "B")}).lines.at(0).text, "A B");
  EXPECT_EQ(build_document_layout({span(1, 10, 100, "B"), span(1, 10, 100, "A")}).lines.at(0).text, "B A");
}

TEST(LayoutTest, UnusableSizesAreReplaced) {
  struct Case {
    double width;
    double height;
    std::string text;
    double right;  // of the cell at x 100
  };
  const Case cases[] = {
      {-1, 10, "12.50", 127.5},    // 10 x 0.55 x 5 bytes
      {kNaN, 10, "12.50", 127.5},
      {kInf, 10, "12.50", 127.5},
      {-1, 0, "12.50", 127.5},     // height 0 counts as 10
      {-1, 0.5, "ab", 111},        // 0.5 is not usable either
      {-1, kNaN, "ab", 111},
      {-1, kInf, "ab", 111},
      {-1, -3, "ab", 111},
      {0, 0.6, "ab", 100.54},     // smallest usable height; right edge from 0.45 x height x bytes
      {1, 10, " 12.50 ", 122.5},   // at least 0.45 x 10 x 5 trimmed bytes wide
      {-1, 10, " 12.50 ", 138.5},  // the estimate counts untrimmed bytes
      {0, 10, "\xC3\xA9t\xC3\xA9", 122.5},  // lengths are UTF-8 bytes
  };
  for (const Case& c : cases) {
    const DocumentLayout layout = build_document_layout({span(1, 100, 100, c.text, c.width, c.height)});
    ASSERT_EQ(layout.lines.size(), 1u);
    ASSERT_EQ(layout.lines[0].cells.size(), 1u);
    const Cell& cell = layout.lines[0].cells[0];
    EXPECT_DOUBLE_EQ(cell.right, c.right) << c.width << " " << c.height << " " << c.text;
  }
}

TEST(LayoutTest, NonFiniteCoordinatesCountAsZero) {
  std::vector<PageSpan> spans;
  // Many pieces so that a sort with NaN keys would visibly scramble them.
  for (int i = 0; i < 40; ++i) {
    const double y = 100 + 20 * (i % 10);
    spans.push_back(span(1, 30 * (i / 10) + 100, y, cat({"r", std::to_string(i % 10), "c", std::to_string(i / 10)})));
    if (i % 3 == 0) spans.push_back(span(1, kNaN, i % 2 ? kNaN : kInf, cat({"n", std::to_string(i)})));
  }
  spans.push_back(span(1, -kInf, 100, "left"));
  const DocumentLayout layout = build_document_layout(spans);
  ASSERT_EQ(layout.lines.size(), 11u);
  const VisualLine& top = layout.lines[0];
  EXPECT_EQ(top.y, 0);
  EXPECT_EQ(top.page_height, 792);
  // x 0 for all of them: they overlap, merge, and keep their input order.
  EXPECT_EQ(top.text, "n0 n3 n6 n9 n12 n15 n18 n21 n24 n27 n30 n33 n36 n39");
  EXPECT_EQ(layout.lines[1].text, "left r0c0 r0c1 r0c2 r0c3");
  ASSERT_FALSE(layout.lines[1].cells.empty());
  EXPECT_EQ(layout.lines[1].cells[0].x, 0);
  for (size_t i = 1; i < layout.lines.size(); ++i) {
    EXPECT_EQ(layout.lines[i].y, 100 + 20 * static_cast<double>(i - 1));
    EXPECT_EQ(layout.lines[i].text.substr(layout.lines[i].text.size() - 4), cat({"r", std::to_string(i - 1), "c3"}));
  }
}

// A Letter page as a producer with a top-left origin gives it.
std::vector<PageSpan> upright_page(uint32_t page) {
  return {
      span(page, 40, 36, "ACME BANK", 70, 12),
      span(page, 400, 36.5, "Account Statement", 100, 12),
      span(page, 40, 80, "Account Summary", 90),
      span(page, 40, 120, "Date", 25),
      span(page, 120, 120, "Description", 60),
      span(page, 480, 120, "Amount", 40),
      span(page, 40, 140.25, "01/05", 25),
      span(page, 120, 140, "ACH DEPOSIT", 60),
      span(page, 480, 139.75, "1,250.00", 40),
      span(page, 40, 160, "01/06", 25),
      span(page, 120, 160.5, "CARD PURCHASE", 70),
      span(page, 480, 160, "-42.10", 30),
      span(page, 40, 740, "Member FDIC", 60),
      span(page, 480, 760, cat({"Page ", std::to_string(page), " of 2"}), 50),
  };
}

TEST(LayoutTest, UpsideDownPageIsTurnedOver) {
  std::vector<PageSpan> upright = upright_page(1);
  const std::vector<PageSpan> page_two = upright_page(2);
  upright.insert(upright.end(), page_two.begin(), page_two.end());
  std::vector<PageSpan> flipped = upright;
  for (PageSpan& s : flipped) s.y = 792 - s.y;

  const DocumentLayout expected = build_document_layout(upright);
  ASSERT_EQ(expected.lines.size(), 14u);
  EXPECT_EQ(expected.lines[0].text, "ACME BANK Account Statement");
  EXPECT_EQ(expected.lines[6].text, "Page 1 of 2");
  expect_same_layout(build_document_layout(flipped), expected);

  // Only one page of a document may be upside down.
  std::vector<PageSpan> mixed = upright;
  for (PageSpan& s : mixed) {
    if (s.page == 2) s.y = 792 - s.y;
  }
  expect_same_layout(build_document_layout(mixed), expected);
}

TEST(LayoutTest, TurnNeedsHeaderWellBelowFooter) {
  struct Case {
    std::vector<PageSpan> spans;
    std::string first_line;
  };
  const Case cases[] = {
      {{span(1, 40, 760, "STATEMENT"), span(1, 40, 30, "Page 1 of 2")}, "STATEMENT"},
      {{span(1, 40, 760, "STATEMENT"), span(1, 40, 30, "Bank totals")}, "Bank totals"},  // no footer
      {{span(1, 40, 760, "Totals"), span(1, 40, 30, "Page 1 of 2")}, "Page 1 of 2"},    // no header
      {{span(1, 40, 70, "STATEMENT"), span(1, 40, 30, "Page 1 of 2")}, "Page 1 of 2"},  // exactly 40: kept
      {{span(1, 40, 70.01, "STATEMENT"), span(1, 40, 30, "Page 1 of 2")}, "STATEMENT"},
      // Means over every keyword span: headers at 700 and 100 (mean 400) against a footer at 380.
      {{span(1, 40, 700, "Chase"), span(1, 40, 100, "Statement period"), span(1, 40, 380, "member FDIC")},
       "Statement period"},
      {{span(1, 40, 700, "Chase"), span(1, 40, 100, "Statement period"), span(1, 40, 350, "member FDIC")},
       "Chase"},
      // A span that is both header and footer counts on both sides: here as a footer keeps the page upright,
      {{span(1, 40, 300, "Page 1 statement"), span(1, 40, 700, "Chase"), span(1, 300, 700, "Continued on next")},
       "Page 1 statement"},
      // and here as a header turns it over.
      {{span(1, 40, 100, "Page 1 statement"), span(1, 40, 300, "Chase"), span(1, 300, 200, "Continued on next")},
       "Chase"},
      // A position that is not a number counts as 0 in the means too: (0 + 200) / 2 > 30 + 40.
      {{span(1, 40, kNaN, "Statement A"), span(1, 40, 200, "Statement B"), span(1, 40, 30, "Page 1 of 2")},
       "Statement B"},
      // "page " must start the text before any trimming.
      {{span(1, 40, 700, "Statement"), span(1, 40, 30, " page 1 of 2")}, "page 1 of 2"},
  };
  for (const Case& c : cases) {
    const DocumentLayout layout = build_document_layout(c.spans);
    ASSERT_FALSE(layout.lines.empty());
    EXPECT_EQ(layout.lines[0].text, c.first_line) << c.spans[0].text << " " << c.spans[0].y;
  }
}

TEST(LayoutTest, TurnedPositionsMeasureFromPageHeight) {
  // The page is 900 high, so the heading at 860 lands at 40 and the page number at 30 lands at 870.
  const DocumentLayout layout =
      build_document_layout({span(1, 40, 860, "Statement"), span(1, 40, 900, "x"), span(1, 40, 30, "Page 1 of 2")});
  ASSERT_EQ(layout.lines.size(), 3u);
  EXPECT_EQ(layout.lines[0].text, "x");
  EXPECT_EQ(layout.lines[0].y, 0);
  EXPECT_EQ(layout.lines[1].y, 40);
  EXPECT_EQ(layout.lines[2].y, 870);
  EXPECT_EQ(layout.lines[2].page_height, 900);
}

TEST(LayoutTest, FixedPhrasesAreNoiseOnAnySinglePage) {
  struct Case {
    std::string text;
    bool noise;
  };
  const Case cases[] = {
      {"Page 1 of 4", true},
      {"page 2/4", true},
      {"Statement page 3 of 4", true},
      {"PAGE 3 OF 4", true},
      {"Page 1", false},
      {"Pages", false},
      {"Pages 1 of 2", false},
      {"Homepage 1 of 2", false},
      {"Member FDIC", true},
      {"MEMBER FDIC", true},
      {"Bank of Somewhere, member fdic.", true},
      {"Continued on next page", true},
      {"See continued on next page", false},
      {"Continued from previous page", true},
      {"Equal Housing Lender", true},
      {"Please examine this statement promptly", true},
      {"Customer Service: 1-800-555-0100", true},
      {"Customer Service 1-800-555-0100", false},
      {"This page intentionally left blank", true},
      {"01/05 ACH DEPOSIT PAYROLL 1,250.00", false},
      {"01/06 TRANSFER OF FUNDS 20.00", false},
  };
  for (const Case& c : cases) {
    // Two copies in the top band of one page: a single page never has repeated lines.
    const DocumentLayout layout = build_document_layout({span(1, 40, 20, c.text), span(1, 40, 60, c.text)});
    ASSERT_EQ(layout.lines.size(), 2u) << c.text;
    EXPECT_EQ(layout.lines[0].is_noise, c.noise) << c.text;
    EXPECT_EQ(layout.filtered_noise_lines, c.noise ? 2u : 0u) << c.text;
  }
}

TEST(LayoutTest, RepeatedBandLinesAreNoise) {
  std::vector<PageSpan> spans;
  const char* const dates[] = {"01/01/2024 - 01/31/2024", "02/01/2024 - 02/29/2024", "03/01/2024 - 03/31/2024"};
  for (uint32_t page = 1; page <= 3; ++page) {
    const std::string title = cat({"ACME BANK   Statement Period ", dates[page - 1]});
    spans.push_back(span(page, 40, 40, title, 300));
    spans.push_back(span(page, 40, 300, "Daily balance summary", 120));  // repeats, but in no band
    spans.push_back(span(page, 40, 320, cat({"01/0", std::to_string(page), " DEPOSIT 100.00"}), 120));
    spans.push_back(span(page, 40, 700, "Questions? Call us any day", 150));
    spans.push_back(span(page, 40, 760, cat({"Page ", std::to_string(page), " of 3"}), 60));
    spans.push_back(span(page, 40, 720, cat({"Ending balance 4", std::to_string(page), "1.00"}), 140));
  }
  spans.push_back(span(3, 40, 100, "Only here in the top band", 140));
  const DocumentLayout layout = build_document_layout(spans);
  EXPECT_EQ(layout.page_count, 3u);
  EXPECT_EQ(noise_texts(layout), (std::vector<std::string>{
                                     "p1 Questions? Call us any day",
                                     "p1 Ending balance 411.00",
                                     "p1 Page 1 of 3",
                                     "p2 ACME BANK   Statement Period 02/01/2024 - 02/29/2024",
                                     "p2 Questions? Call us any day",
                                     "p2 Ending balance 421.00",
                                     "p2 Page 2 of 3",
                                     "p3 ACME BANK   Statement Period 03/01/2024 - 03/31/2024",
                                     "p3 Questions? Call us any day",
                                     "p3 Ending balance 431.00",
                                     "p3 Page 3 of 3",
                                 }));
  EXPECT_EQ(layout.filtered_noise_lines, 11u);
}

TEST(LayoutTest, RepetitionNeedsTheSameBandOnTwoPages) {
  struct Case {
    std::vector<PageSpan> spans;
    std::vector<std::string> noise;
  };
  const Case cases[] = {
      // The first page's top title stays; a fixed phrase there is still noise.
      {{span(1, 40, 40, "ACME"), span(2, 40, 40, "ACME")}, {"p2 ACME"}},
      {{span(1, 40, 40, "Page 1 of 2"), span(2, 40, 40, "Page 2 of 2")}, {"p1 Page 1 of 2", "p2 Page 2 of 2"}},
      // A page numbered 0 is treated like the first page.
      {{span(0, 40, 40, "ACME"), span(1, 40, 40, "ACME"), span(2, 40, 40, "ACME")}, {"p2 ACME"}},
      // Top on one page, bottom on another: not the same key.
      {{span(1, 40, 40, "ACME"), span(2, 40, 780, "ACME")}, {}},
      // Twice on one page is not a repetition across pages.
      {{span(2, 40, 40, "ACME"), span(2, 40, 100, "ACME"), span(3, 40, 400, "x")}, {}},
      // Band limits are inclusive: 160 of 1000 is top, 860 of 1000 is bottom.
      {{span(2, 40, 160, "ACME"), span(3, 40, 160, "ACME"), span(2, 40, 1000, "a"), span(3, 40, 1000, "b")},
       {"p2 ACME", "p3 ACME"}},
      {{span(2, 40, 160.5, "ACME"), span(3, 40, 160.5, "ACME"), span(2, 40, 1000, "a"), span(3, 40, 1000, "b")},
       {}},
      {{span(1, 40, 860, "ACME"), span(2, 40, 860, "ACME"), span(1, 40, 1000, "a"), span(2, 40, 1000, "b")},
       {"p1 ACME", "p2 ACME"}},
      {{span(1, 40, 859.5, "ACME"), span(2, 40, 859.5, "ACME"), span(1, 40, 1000, "a"), span(2, 40, 1000, "b")},
       {}},
      // Punctuation alone repeats like any other text.
      {{span(1, 40, 780, "---"), span(2, 40, 780, "- - -")}, {"p1 ---", "p2 - - -"}},
      // Case and spacing do not matter; other characters do.
      {{span(1, 40, 780, "Thank you"), span(2, 40, 780, "THANK  YOU"), span(3, 40, 780, "Thank you!")},
       {"p1 Thank you", "p2 THANK  YOU"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noise_texts(build_document_layout(c.spans)), c.noise) << c.spans[0].text << " " << c.spans[0].y;
  }
}

// Rows of the same shape near the top of later pages share a digit-masked signature; they are still rows.
TEST(LayoutTest, RepeatedBandLinesThatReadAsRowsStay) {
  struct Case {
    std::vector<PageSpan> spans;
    std::vector<std::string> noise;
  };
  const Case cases[] = {
      {{span(2, 40, 100, "01/16 CARD PURCHASE 15.00"), span(3, 40, 100, "01/27 CARD PURCHASE 12.00")}, {}},
      {{span(2, 40, 780, "Jan 16 SERVICE FEE -5.00"), span(3, 40, 780, "Jan 27 SERVICE FEE -6.00")}, {}},
      // A date without an amount, or an amount without a leading date, is furniture as before.
      {{span(2, 40, 780, "01/31/2024 Page 2"), span(3, 40, 780, "01/31/2024 Page 3")},
       {"p2 01/31/2024 Page 2", "p3 01/31/2024 Page 3"}},
      {{span(2, 40, 100, "Balance forward 1,234.56"), span(3, 40, 100, "Balance forward 2,234.56")},
       {"p2 Balance forward 1,234.56", "p3 Balance forward 2,234.56"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noise_texts(build_document_layout(c.spans)), c.noise) << c.spans[0].text;
  }
}

// A line that reads as a row but is printed alike on several pages (a balance line in the page header) is
// furniture, by the band rules: from page 2 on in the top band, on every page in the bottom band.
TEST(LayoutTest, RepeatedBandRowsPrintedAlikeAreFurniture) {
  const std::string balance = "01/31/2024 Statement Balance $5,000.00";
  struct Case {
    const char* what;
    std::vector<PageSpan> spans;
    std::vector<std::string> noise;
  };
  const Case cases[] = {
      {"top of pages 1 to 3",
       {span(1, 40, 40, balance), span(2, 40, 40, balance), span(3, 40, 40, balance)},
       {"p2 " + balance, "p3 " + balance}},
      {"bottom of pages 1 to 3",
       {span(1, 40, 780, balance), span(2, 40, 780, balance), span(3, 40, 780, balance)},
       {"p1 " + balance, "p2 " + balance, "p3 " + balance}},
      {"spacing aside",
       {span(2, 40, 40, "01/31/2024  Statement Balance $5,000.00"), span(3, 40, 40, balance)},
       {"p2 01/31/2024  Statement Balance $5,000.00", "p3 " + balance}},
      {"the same text on two pages, another row on a third",
       {span(2, 40, 100, "01/16 CARD PURCHASE 15.00"), span(3, 40, 100, "01/16 CARD PURCHASE 15.00"),
        span(4, 40, 100, "01/27 CARD PURCHASE 12.00")},
       {"p2 01/16 CARD PURCHASE 15.00", "p3 01/16 CARD PURCHASE 15.00"}},
      {"alike in different bands is no repetition",
       {span(1, 40, 40, balance), span(2, 40, 780, balance)},
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(noise_texts(build_document_layout(c.spans)), c.noise) << c.what;
}

TEST(LayoutTest, LineIndexRestartsOnEachPage) {
  const DocumentLayout layout = build_document_layout(
      {span(2, 40, 300, "b2"), span(1, 40, 100, "a1"), span(2, 40, 100, "a2"), span(1, 40, 300, "b1")});
  std::vector<std::string> seen;
  for (const VisualLine& line : layout.lines) {
    seen.push_back(cat({std::to_string(line.page), ":", std::to_string(line.line_index), ":", line.text}));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1:a1", "1:2:b1", "2:1:a2", "2:2:b2"}));
}

TEST(LayoutTest, NoiseSignatureIgnoresDigitsCaseAndSpacing) {
  struct Case {
    std::string text;
    std::string signature;
  };
  const Case cases[] = {
      {"Page 1 of 3", "page#of#"},
      {"PAGE 2 OF 3", "page#of#"},
      {"  Page\t12\xC2\xA0of\xE2\x80\x83" "30 ", "page##of##"},  // Unicode white space dropped
      {"Acct ****1234 - Summary", "acct****####-summary"},
      {"\xC3\x84NDERUNG 5%", "\xC3\x84nderung#%"},  // only ASCII letters change case
      {"a\xFF" "b", "a\xFF" "b"},                   // an invalid byte stays as it is
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},             // zero-width space is not white space
      {"", ""},
      {" \t ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_noise_signature(c.text), c.signature) << c.text;
}

// Pages are laid out as separate jobs: whatever order a runner takes them in, the layout is the one of the
// plain call, page furniture across pages included.
TEST(LayoutTest, PagesLaidOutInAnyOrderGiveTheSameLayout) {
  std::vector<PageSpan> spans;
  for (uint32_t page : {1u, 2u, 3u, 5u, 8u, 9u, 12u}) {
    spans.push_back(span(page, 40, 20, "ACME BANK STATEMENT"));
    spans.push_back(span(page, 400, 760, cat({"Page ", std::to_string(page), " of 12"})));
    for (int row = 0; row < 6; ++row) {
      const double y = 120 + 18.0 * row;
      spans.push_back(span(page, 40, y, cat({"01/", std::to_string(10 + row)})));
      spans.push_back(span(page, 100, y + 0.4 * row, cat({"CARD PURCHASE ", std::to_string(page * 10 + row)})));
      spans.push_back(span(page, 420, y, cat({std::to_string(row + 1), ".25"})));
    }
  }
  std::swap(spans[3], spans[40]);  // out of page order, as some producers write them
  const DocumentLayout plain = build_document_layout(spans);
  ASSERT_EQ(plain.page_count, 12u);
  ASSERT_GT(plain.filtered_noise_lines, 0u);

  const jobs::Runner backwards = [](size_t count, const jobs::Job& job) {
    for (size_t index = count; index > 0; --index) job(index - 1);
  };
  const jobs::Runner odd_then_even = [](size_t count, const jobs::Job& job) {
    for (size_t index = 1; index < count; index += 2) job(index);
    for (size_t index = 0; index < count; index += 2) job(index);
  };
  size_t calls = 0;
  const jobs::Runner counting = [&calls](size_t count, const jobs::Job& job) {
    calls += count;
    jobs::run_in_order(count, job);
  };
  for (const jobs::Runner* runner : {&backwards, &odd_then_even, &counting}) {
    expect_same_layout(build_document_layout(spans, *runner), plain);
  }
  EXPECT_EQ(calls, 7u);  // one job per page that carries text
}


// The lines view storage their pages own: the spans they came from may go, the layout may move, and each cell's
// text is the stretch of its line's text that the joining put there.
TEST(LayoutTest, LinesViewTheirOwnPagesStorage) {
  std::vector<DocumentLayout> layouts;
  std::vector<std::string> expected_lines;
  {
    std::vector<PageSpan> spans = {
        span(1, 40, 100, "  01/02  "),  span(1, 62, 100, "CARD"),     span(1, 85, 100, "PURCHASE "),
        span(1, 300, 100, " 15.00"),     span(1, 400, 100, "\xC3\xA9t\xC3\xA9"), span(1, 40, 130, "   "),
        span(1, 40, 160, "a long text that never fits in a string's own inline room"),
        span(3, 40, 100, "Page 3"),      span(3, 200, 100, "x"),      span(2, 40, 100, "only"),
    };
    layouts.push_back(build_document_layout(spans));
    expected_lines = line_texts(layouts.back());
    for (PageSpan& one : spans) std::fill(one.text.begin(), one.text.end(), '#');
  }
  ASSERT_EQ(expected_lines, (std::vector<std::string>{"01/02 CARD PURCHASE 15.00 \xC3\xA9t\xC3\xA9",
                                                      "a long text that never fits in a string's own inline room",
                                                      "only", "Page 3 x"}));
  for (int grow = 0; grow < 8; ++grow) layouts.push_back(build_document_layout({}));  // moves the first along
  const DocumentLayout moved = std::move(layouts.front());
  layouts.clear();
  EXPECT_EQ(line_texts(moved), expected_lines);
  EXPECT_EQ(cell_texts(moved.lines[0]),
            (std::vector<std::string>{"01/02 CARD PURCHASE", "15.00", "\xC3\xA9t\xC3\xA9"}));
  for (const VisualLine& line : moved.lines) {
    std::string joined;
    for (const Cell& cell : line.cells) {
      if (!joined.empty()) joined += ' ';
      ASSERT_EQ(cell.text.data(), line.text.data() + joined.size()) << line.text;
      joined += cell.text;
    }
    EXPECT_EQ(joined, line.text);
  }
  EXPECT_EQ(moved.pages.size(), 3u);
}

// Each page laid out on its own from its spans, blank ones included, then the pages joined.
DocumentLayout joined_page_by_page(std::vector<PageSpan> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const PageSpan& a, const PageSpan& b) { return a.page < b.page; });
  std::vector<PageLayout> pages;
  for (size_t start = 0; start < spans.size();) {
    size_t end = start;
    std::vector<SpanView> views;
    while (end < spans.size() && spans[end].page == spans[start].page) {
      const PageSpan& one = spans[end++];
      views.push_back(SpanView{one.x, one.y, one.width, one.height, one.text});
    }
    pages.push_back(lay_out_page(spans[start].page, views));
    start = end;
  }
  return join_pages(std::move(pages));
}

TEST(LayoutTest, PagesLaidOutOneByOneJoinAsTheWholeDocument) {
  const std::vector<PageSpan> furniture = {
      span(2, 40, 40, "ACME BANK Statement 02/01/2024"), span(2, 40, 200, "01/12 CARD PURCHASE 12.00"),
      span(2, 40, 740, "Page 2 of 3"),                   span(1, 40, 40, "ACME BANK Statement 01/01/2024"),
      span(1, 40, 200, "01/02 CARD PURCHASE 15.00"),     span(1, 40, 740, "Page 1 of 3"),
      span(3, 40, 40, "ACME BANK Statement 03/01/2024"), span(3, 300, 200, "   "),
      span(3, 40, 740, "Page 3 of 3"),                   span(3, 40, 750, "Member FDIC"),
  };
  struct Case {
    const char* name;
    std::vector<PageSpan> spans;
    uint32_t page_count;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"blank spans only", {span(1, 10, 10, " "), span(4, 10, 10, "\t")}, 0},
      {"one page: a top-band line repeats nowhere", {span(1, 40, 40, "ACME Statement"), span(1, 40, 740, "Page 1 of 1")},
       1},
      {"header and footer on three pages, given out of order", furniture, 3},
      {"a page of blank spans only counts for nothing", {span(2, 40, 900, "  "), span(1, 40, 100, "Deposit 12.00")}, 1},
      {"text on pages 1 and 3 only", {span(3, 40, 100, "Check 1.00"), span(1, 40, 100, "Deposit 12.00")}, 3},
      {"a blank span lower on the page than any text leaves the height alone",
       {span(1, 40, 100, "Deposit"), span(1, 40, 1200, " "), span(1, 40, 760, "Statement"), span(1, 40, 30, "Page 1 of 2")},
       1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const DocumentLayout whole = build_document_layout(test.spans);
    EXPECT_EQ(whole.page_count, test.page_count);
    expect_same_layout(joined_page_by_page(test.spans), whole);
  }
}

}  // namespace
}  // namespace quorvel::layout
