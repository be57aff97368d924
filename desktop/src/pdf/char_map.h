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
  // bfchar entries and the array form of bfrange: a code's text as UTF-8.
  std::unordered_map<uint32_t, std::string> texts;
  // bfrange with one destination: code low + k has that text with its last character advanced by k.
  struct TextRange {
    uint32_t low = 0;
    uint32_t high = 0;
    std::u32string first;
  };
  std::vector<TextRange> text_ranges;
  // cidchar and cidrange entries.
  std::unordered_map<uint32_t, uint32_t> cids;
  struct CidRange {
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t first = 0;
  };
  std::vector<CidRange> cid_ranges;

  [[nodiscard]] bool empty() const {
    return codespace.empty() && texts.empty() && text_ranges.empty() && cids.empty() && cid_ranges.empty();
  }
  // The text of `code` as the map gives it (control characters included); nullopt when the map has none.
  [[nodiscard]] std::optional<std::string> text_of(uint32_t code) const;
  [[nodiscard]] std::optional<uint32_t> cid_of(uint32_t code) const;
  // How many bytes the code at `at` of `bytes` takes: the shortest codespace range it falls in, else the
  // shortest range's length (a code outside every range still uses up bytes); `fallback` without ranges.
  [[nodiscard]] size_t code_length(std::string_view bytes, size_t at, size_t fallback) const;
};

// Reads the entries of a CMap program. Whatever does not parse is skipped; a map of damaged text simply holds
// fewer entries. At most `max_entries` codes are kept, so that a small stream cannot claim much memory.
[[nodiscard]] CharMap parse_char_map(std::string_view program, size_t max_entries = size_t{1} << 20);

}  // namespace quorvel::pdf_ocr
