// Tests of a character map's code space: a code's length by the indexed lookup, against a scan of every range.
#include "pdf/code_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::pdf_ocr {
namespace {

// The rule written the plain way: every range looked at for every length.
size_t scanned_length(const std::vector<CodespaceRange>& ranges, std::string_view bytes, size_t at, size_t fallback) {
  if (ranges.empty()) return fallback;
  uint32_t value = 0;
  for (size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + length - 1]);
    for (const CodespaceRange& range : ranges) {
      if (range.length == length && value >= range.low && value <= range.high) return length;
    }
  }
  size_t shortest = 4;
  for (const CodespaceRange& range : ranges) shortest = std::min<size_t>(shortest, range.length);
  return shortest;
}

std::string code_bytes(uint32_t value, size_t length) {
  std::string bytes;
  for (size_t i = length; i-- > 0;) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return bytes;
}

// Deterministic numbers for the generated tables.
struct Numbers {
  uint64_t state = 0x9E3779B97F4A7C15u;
  uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 32);
  }
};

std::vector<CodespaceRange> generated_ranges(size_t count) {
  Numbers numbers;
  std::vector<CodespaceRange> ranges;
  for (size_t i = 0; i < count; ++i) {
    const auto length = static_cast<uint8_t>(1 + numbers.next() % 4);
    const uint32_t top = length == 4 ? UINT32_MAX : (uint32_t{1} << (8 * length)) - 1;
    const uint32_t low = numbers.next() & top;
    const uint32_t span = numbers.next() % (length == 1 ? 4 : 600);
    ranges.push_back({length, low, low + std::min(span, top - low)});
  }
  return ranges;
}

// For each table, the indexed lookup gives what the scan gives at every position of strings made of codes
// just inside and just outside each range, with bytes after them, and of a run of arbitrary bytes.
TEST(CodeSpace, EveryCodesLengthIsTheOneAScanOfEveryRangeGives) {
  struct Table {
    const char* name;
    std::vector<CodespaceRange> ranges;
  };
  const std::vector<Table> tables = {
      {"none", {}},
      {"one and two bytes, as Shift-JIS", {{1, 0x00, 0x80}, {2, 0x8140, 0x9FFC}, {1, 0xA0, 0xDF}, {2, 0xE040, 0xFCFC}}},
      {"overlapping and touching", {{2, 0x1000, 0x2000}, {2, 0x1800, 0x2800}, {2, 0x2801, 0x2801}, {2, 0x0000, 0x0FFF},
                                    {3, 0x300000, 0x30FFFF}, {4, 0xFFFFFF00, 0xFFFFFFFF}, {1, 0xFF, 0xFF}}},
      {"codes of three and four bytes only", {{3, 0x010203, 0x0102FF}, {4, 0x00000000, 0x0000FFFF}}},
      {"thousands of ranges of every length", generated_ranges(3000)},
  };
  Numbers numbers;
  for (const Table& table : tables) {
    std::string bytes;
    for (const CodespaceRange& range : table.ranges) {
      for (const uint32_t value : {range.low - 1, range.low, range.high, range.high + 1}) {
        bytes += code_bytes(value, range.length) + static_cast<char>(numbers.next());
      }
    }
    for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<char>(numbers.next()));
    const CodeSpace space(table.ranges);
    size_t differing = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
      for (const size_t fallback : {size_t{1}, size_t{2}}) {
        const size_t indexed = space.code_length(bytes, at, fallback);
        const size_t scanned = scanned_length(table.ranges, bytes, at, fallback);
        if (indexed != scanned && ++differing <= 5) {
          ADD_FAILURE() << table.name << ": at " << at << " the index gives " << indexed << ", the scan " << scanned;
        }
      }
    }
    EXPECT_EQ(differing, 0u) << table.name;
  }
}

// Ranges that no code can fall in are left out, as the map reader never keeps them either.
TEST(CodeSpace, RangesOfNoCodeAreLeftOut) {
  const CodeSpace space({{0, 0, 0}, {5, 0, 1}, {2, 0x20, 0x10}, {2, 0x8140, 0x8140}});
  ASSERT_EQ(space.size(), 1u);
  EXPECT_EQ(space[0].low, 0x8140u);
  EXPECT_EQ(space.code_length("\x81\x40", 0, 1), 2u);
  EXPECT_EQ(space.code_length("A", 0, 1), 2u);  // in no range: the shortest range's length
}

}  // namespace
}  // namespace quorvel::pdf_ocr
