// Two layouts compared line by line and cell by cell, for tests that build one layout two ways.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "statement/layout.h"

namespace quorvel::testing {

// Counts and noise totals are only EXPECTed, but line and cell counts are ASSERTed, so the loops
// never index past the shorter list. Each failure is tagged with the line's text, which locates
// the mismatch more readily than an index.
inline void expect_same_layout(const layout::DocumentLayout& a, const layout::DocumentLayout& b) {
  EXPECT_EQ(a.page_count, b.page_count);
  EXPECT_EQ(a.filtered_noise_lines, b.filtered_noise_lines);
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const layout::VisualLine& la = a.lines[i];
    const layout::VisualLine& lb = b.lines[i];
    // The line index is the tag here, because the text itself is what differs.
    EXPECT_EQ(la.text, lb.text) << i;
    EXPECT_EQ(la.y, lb.y) << la.text;
    EXPECT_EQ(la.page_height, lb.page_height) << la.text;
    EXPECT_EQ(la.page, lb.page) << la.text;
    EXPECT_EQ(la.line_index, lb.line_index) << la.text;
    EXPECT_EQ(la.is_noise, lb.is_noise) << la.text;
    ASSERT_EQ(la.cells.size(), lb.cells.size()) << la.text;
    // Cells are compared in order, so the same cells in a different order count as a different
    // layout.
    for (size_t c = 0; c < la.cells.size(); ++c) {
      EXPECT_EQ(la.cells[c].text, lb.cells[c].text);
      EXPECT_EQ(la.cells[c].x, lb.cells[c].x) << la.cells[c].text;
      EXPECT_EQ(la.cells[c].right, lb.cells[c].right) << la.cells[c].text;
    }
  }
}

}  // namespace quorvel::testing
