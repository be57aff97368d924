// The code space of a character map: how many bytes each code of a shown string takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel::pdf_ocr {

// Codes of `length` bytes (1 to 4) from `low` to `high`, read as big-endian numbers.
struct CodespaceRange {
  uint8_t length = 1;
  uint32_t low = 0;
  uint32_t high = 0;
};

// A map's code space ranges as written, with the codes of each length they cover kept as sorted, disjoint
// intervals: finding a code's length is a binary search per length, whatever the number of ranges.
class CodeSpace {
 public:
  CodeSpace() = default;
  // Ranges of a length outside 1 to 4, or with low above high, are left out.
  explicit CodeSpace(std::vector<CodespaceRange> ranges);

  [[nodiscard]] const std::vector<CodespaceRange>& ranges() const { return ranges_; }
  [[nodiscard]] bool empty() const { return ranges_.empty(); }
  [[nodiscard]] size_t size() const { return ranges_.size(); }
  [[nodiscard]] std::vector<CodespaceRange>::const_iterator begin() const { return ranges_.begin(); }
  [[nodiscard]] std::vector<CodespaceRange>::const_iterator end() const { return ranges_.end(); }
  [[nodiscard]] const CodespaceRange& operator[](size_t index) const { return ranges_[index]; }

  // How many bytes the code at `at` of `bytes` takes: the shortest length whose first bytes there, read as one
  // number, fall in a range of that length; else the shortest range's length (a code outside every range still
  // uses up bytes); `fallback` without ranges.
  [[nodiscard]] size_t code_length(std::string_view bytes, size_t at, size_t fallback) const;

  // The memory the code space holds beside the object itself.
  [[nodiscard]] uint64_t kept_bytes() const;

 private:
  struct Covered {
    uint32_t low = 0;
    uint32_t high = 0;
  };
  [[nodiscard]] bool covers(size_t length, uint32_t code) const;

  std::vector<CodespaceRange> ranges_;
  std::array<std::vector<Covered>, 4> covered_;  // by length - 1
  size_t shortest_ = 4;
};

}  // namespace quorvel::pdf_ocr
