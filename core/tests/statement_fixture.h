// Hand-made statement fixtures for the extraction and pipeline tests: laid-out lines and positioned spans.
#pragma once

#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement/layout.h"
#include "statement/types.h"

namespace quorvel::fixture {

// One piece of text at a left edge; it is 5 points wide per byte and 10 points high.
struct Piece {
  std::string text;
  double x = 50;
};

inline constexpr double kPointsPerByte = 5;

inline double right_of(const Piece& piece) { return piece.x + kPointsPerByte * static_cast<double>(piece.text.size()); }

// Visual lines as the layout would give them: one cell per piece, numbered per page from 1.
struct LayoutBuilder {
  layout::DocumentLayout document;
  uint32_t page = 1;
  uint32_t line_index = 0;

  LayoutBuilder& next_page() {
    ++page;
    line_index = 0;
    return *this;
  }
  // Each line gets storage of its own, as a page of one line would.
  LayoutBuilder& line(const std::vector<Piece>& pieces, bool noise = false) {
    std::string text;
    std::vector<size_t> offsets;
    for (const Piece& piece : pieces) {
      if (!text.empty()) text.push_back(' ');
      offsets.push_back(text.size());
      text += piece.text;
    }
    layout::PageStorage storage = layout::page_storage(1, pieces.size(), text.size());
    std::copy(text.begin(), text.end(), storage.chars.begin());
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece& piece = pieces[i];
      std::construct_at(storage.cells.data() + i,
                        layout::Cell{std::string_view(storage.chars.data() + offsets[i], piece.text.size()), piece.x,
                                     right_of(piece)});
    }
    std::construct_at(storage.lines.data(),
                      layout::PageLine{20.0 * (line_index + 1), static_cast<uint32_t>(pieces.size()), line_index + 1});
    layout::VisualLine line;
    line.cells = storage.cells;
    line.text = std::string_view(storage.chars.data(), text.size());
    line.page = page;
    line.line_index = ++line_index;
    line.y = 20.0 * line_index;
    line.is_noise = noise;
    if (noise) ++document.filtered_noise_lines;
    document.lines.push_back(line);
    document.pages.push_back(std::move(storage.text));
    document.page_count = std::max(document.page_count, page);
    return *this;
  }
  LayoutBuilder& text(const std::string& text) { return line({{text, 50}}); }
};

// Spans for the whole pipeline: each line 20 points below the previous one on its page.
struct SpanBuilder {
  std::vector<types::PageSpan> spans;
  uint32_t page = 1;
  double y = 40;

  SpanBuilder& next_page() {
    ++page;
    y = 40;
    return *this;
  }
  SpanBuilder& line(const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
      spans.push_back(
          types::PageSpan{page, piece.x, y, kPointsPerByte * static_cast<double>(piece.text.size()), 10, piece.text});
    }
    y += 20;
    return *this;
  }
  SpanBuilder& text(const std::string& text) { return line({{text, 50}}); }
  SpanBuilder& at(double line_y, const std::vector<Piece>& pieces) {
    y = line_y;
    return line(pieces);
  }
};

// The FITID computed with OpenSSL from the identifying text of a row.
inline std::string openssl_fitid(const std::string& identity) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(identity.data()), identity.size(), digest);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string fitid = "QV";
  for (size_t i = 0; i < 10; ++i) {
    fitid.push_back(kDigits[digest[i] >> 4]);
    fitid.push_back(kDigits[digest[i] & 0x0F]);
  }
  return fitid;
}

}  // namespace quorvel::fixture
