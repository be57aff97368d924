// The header of a binary grey PGM, the page image format of the pdftoppm route, read by the route and by the
// straightening in the Poppler/Leptonica module alike.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::pdf_ocr {

// Enough of a file's start to hold any header pdftoppm writes, with room for comments.
inline constexpr size_t kPgmHeadBytes = 512;

struct PgmHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t pixels_offset = 0;  // where the rows of one byte per pixel begin
  bool operator==(const PgmHeader&) const = default;
};

namespace pgm_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips whitespace and comments ("#" to the end of the line); false when the head ends first.
inline bool skip_separators(std::string_view head, size_t& at) {
  while (at < head.size()) {
    if (head[at] == '#') {
      while (at < head.size() && head[at] != '\n' && head[at] != '\r') ++at;
    } else if (is_space(head[at])) {
      ++at;
    } else {
      return true;
    }
  }
  return false;
}

inline std::optional<uint32_t> read_number(std::string_view head, size_t& at) {
  if (!skip_separators(head, at)) return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(head.data() + at, head.data() + head.size(), value);
  if (error != std::errc() || end == head.data() + at) return std::nullopt;
  at = static_cast<size_t>(end - head.data());
  return value;
}

}  // namespace pgm_detail

// The header of a binary PGM of one byte per pixel ("P5", width, height, 255, one whitespace byte); nothing for
// any other file, a zero side, or a head cut short before the pixels begin.
inline std::optional<PgmHeader> read_pgm_header(std::string_view head) {
  if (head.substr(0, 2) != "P5") return std::nullopt;
  size_t at = 2;
  if (at >= head.size() || !(pgm_detail::is_space(head[at]) || head[at] == '#')) return std::nullopt;
  const std::optional<uint32_t> width = pgm_detail::read_number(head, at);
  const std::optional<uint32_t> height = pgm_detail::read_number(head, at);
  const std::optional<uint32_t> max_value = pgm_detail::read_number(head, at);
  if (!width || !height || !max_value || *width == 0 || *height == 0 || *max_value != 255) return std::nullopt;
  // Exactly one whitespace byte ends the header; the pixels may start with any byte value after it.
  if (at >= head.size() || !pgm_detail::is_space(head[at])) return std::nullopt;
  return PgmHeader{*width, *height, at + 1};
}

}  // namespace quorvel::pdf_ocr
