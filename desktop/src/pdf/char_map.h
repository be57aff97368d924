// Character maps as fonts carry them: the codes a string is made of, the text of each code (ToUnicode), and the
// character identifier of each code (a composite font's own encoding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/code_space.h"
#include "pdf/reading_budget.h"

namespace quorvel::pdf_ocr {

// A destination longer than this is no code's text: real ones are a character or a ligature's few, and a map
// of 2^18 entries of kilobytes each would otherwise be hundreds of megabytes from a small stream.
inline constexpr size_t kMaxCharMapTextBytes = 512;

struct CharMap {
  struct TextEntry {
    uint32_t code = 0;
    uint32_t offset = 0;  // into `text_bytes`
    uint32_t length = 0;
  };
  struct CidEntry {
    uint32_t code = 0;
    uint32_t cid = 0;
  };

  CodeSpace codespace;
  // Each code's text as UTF-8 (bfchar and bfrange entries; a range with one destination advances the last
  // character of its text code by code), one entry per code in code order, the texts one after another in
  // `text_bytes`: a large map costs a few bytes a code beside its text.
  std::vector<TextEntry> texts;
  std::string text_bytes;
  // Each code's character identifier (cidchar and cidrange entries), one entry per code in code order.
  std::vector<CidEntry> cids;

  // The text of `code` as the map gives it (control characters included); nullopt when the map has none.
  [[nodiscard]] std::optional<std::string_view> text_of(uint32_t code) const;
  [[nodiscard]] std::optional<uint32_t> cid_of(uint32_t code) const;
  // How many bytes the code at `at` of `bytes` takes (CodeSpace::code_length).
  [[nodiscard]] size_t code_length(std::string_view bytes, size_t at, size_t fallback) const {
    return codespace.code_length(bytes, at, fallback);
  }
  // The memory the map holds.
  [[nodiscard]] uint64_t kept_bytes() const;
};

// What a map read keeps.
struct CharMapReach {
  // Codes above this are dropped as they are read: a simple font shows single bytes, so 0xFF.
  uint32_t highest_code = UINT32_MAX;
  // At most this many codes are kept (a large CJK font maps some tens of thousands), so that a small stream
  // claiming huge ranges cannot take much memory or time.
  size_t max_entries = size_t{1} << 18;
  // When given, charged for what the map keeps before it is kept; once a charge is refused the reading stops,
  // and the exhausted budget fails the document.
  ReadingBudget* budget = nullptr;
};

// Reads the entries of a CMap program. Whatever does not parse is skipped; a map of damaged text simply holds
// fewer entries. Of a code defined twice, the later definition holds.
[[nodiscard]] CharMap parse_char_map(std::string_view program, const CharMapReach& reach);
[[nodiscard]] CharMap parse_char_map(std::string_view program, size_t max_entries = size_t{1} << 18);

}  // namespace quorvel::pdf_ocr
