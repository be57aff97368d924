// Character maps as fonts carry them: the codes a string is made of, the text of each code (ToUnicode), and the
// character identifier of each code (a composite font's own encoding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::pdf_ocr {

// Codes of `length` bytes (1 to 4) from `low` to `high`, read as big-endian numbers.
struct CodespaceRange {
  uint8_t length = 1;
  uint32_t low = 0;
  uint32_t high = 0;
};

struct CharMap {
  std::vector<CodespaceRange> codespace;
  // A code's text as UTF-8 (bfchar and bfrange entries; a range with one destination advances the last
  // character of its text code by code).
  std::unordered_map<uint32_t, std::string> texts;
  // A code's character identifier (cidchar and cidrange entries).
  std::unordered_map<uint32_t, uint32_t> cids;

  // The text of `code` as the map gives it (control characters included); nullopt when the map has none.
  [[nodiscard]] std::optional<std::string> text_of(uint32_t code) const;
  [[nodiscard]] std::optional<uint32_t> cid_of(uint32_t code) const;
  // How many bytes the code at `at` of `bytes` takes: the shortest codespace range it falls in, else the
  // shortest range's length (a code outside every range still uses up bytes); `fallback` without ranges.
  [[nodiscard]] size_t code_length(std::string_view bytes, size_t at, size_t fallback) const;
};

// Reads the entries of a CMap program. Whatever does not parse is skipped; a map of damaged text simply holds
// fewer entries. At most `max_entries` codes are kept (a large CJK font maps some tens of thousands), so that a
// small stream claiming huge ranges cannot take much memory or time.
[[nodiscard]] CharMap parse_char_map(std::string_view program, size_t max_entries = size_t{1} << 18);

}  // namespace quorvel::pdf_ocr
