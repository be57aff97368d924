// Deflate, Huffman code lengths and CRC-32, checked against zlib's inflate and crc32.
#include "support/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "support/crc32.h"
#include "support/huffman.h"
#include "unzip_for_tests.h"

namespace quorvel::compress {
namespace {

// Copies the characters of a text into the byte vector that deflate_raw and crc32 take.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A fixed xorshift sequence, so the "random" inputs are the same on every run.
std::vector<uint8_t> pseudo_random(size_t size, uint32_t seed) {
  // The output depends only on size and seed. A zero seed would keep the state at zero and give
  // all zero bytes, since each step only xors in shifted copies of the state.
  std::vector<uint8_t> out(size);
  uint32_t state = seed;
  for (uint8_t& byte : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Only the top eight bits of each state become a byte.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return out;
}

// Random bytes, then `length` bytes copied from exactly 32768 bytes back, then random bytes again.
std::vector<uint8_t> match_at_full_window(size_t length) {
  // The copied bytes start exactly 32768 bytes before the point where they are inserted, which is
  // the largest distance deflate can encode. Lengths above 258 need more than one match to cover
  // the copy.
  std::vector<uint8_t> out = pseudo_random(32768, 7);
  out.insert(out.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
  // A different seed makes the tail differ from the start, so the copy has a clear end.
  const std::vector<uint8_t> tail = pseudo_random(64, 99);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Each row has four cells whose values vary with r through small modular sums, so the text repeats
// a lot but is never constant. For example, r = 2 gives "2024-03-12", "Vendor 2 &amp; Co",
// "-15838.02" and a J value of 1.
std::string sheet_like_xml(int rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 2; r < rows + 2; ++r) {
    const std::string n = std::to_string(r);
    const std::string cents = std::to_string((r * 7919) % 100000);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"0\" t=\"inlineStr\"><is><t>2024-0" +
           std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10) + "</t></is></c><c r=\"B" + n +
           "\" s=\"0\" t=\"inlineStr\"><is><t>Vendor " + std::to_string(r % 37) + " &amp; Co</t></is></c><c r=\"G" + n +
           "\" s=\"2\"><v>-" + cents + ".0" + std::to_string(r % 10) + "</v></c><c r=\"J" + n + "\" s=\"0\"><v>" +
           std::to_string(1 + r / 40) + "</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

// Adapts the test-support inflater, which takes the expected output size, to the byte vectors used
// here.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& compressed, size_t expected_size) {
  const std::string out = test_support::inflate_raw(compressed.data(), compressed.size(), expected_size);
  return {out.begin(), out.end()};
}

struct RoundTripCase {
  std::string name;
  std::vector<uint8_t> input;
  size_t max_compressed;  // catches an encoder that gave up compressing
};

TEST(Deflate, InflatesBackToTheInputWithZlib) {
  const std::string xml = sheet_like_xml(3000);
  // Each bound forces real compression where it is possible and limits growth where it is not.
  // Empty input must fit in 2 bytes, 300 KB of one byte in 1 KB, 64 KB of random bytes may grow by
  // at most 64 bytes, and the sheet XML must shrink to an eighth.
  const std::vector<RoundTripCase> cases = {
      {"empty", {}, 2},
      {"one byte", {0x41}, 3},
      {"300 KB of one byte", std::vector<uint8_t>(300 * 1024, 'x'), 1024},
      {"64 KB of random bytes", pseudo_random(64 * 1024, 12345), 64 * 1024 + 64},
      {"length 3 at distance 32768", match_at_full_window(3), 32768 + 3 + 64 + 64},
      {"length 258 at distance 32768", match_at_full_window(258), 32768 + 64 + 64 + 40},
      {"length 300 at distance 32768", match_at_full_window(300), 32768 + 64 + 64 + 40},
      {"every byte value",
       [] {
         std::vector<uint8_t> all;
         // Three full passes over all 256 byte values, so each literal occurs and the sequence
         // repeats at distance 256.
         for (int round = 0; round < 3; ++round) {
           for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
         }
         return all;
       }(),
       300},
      {"overlapping run after a literal", bytes_of("abababababababababababababababababab!abcabcabcabcd"), 40},
      {"sheet XML", bytes_of(xml), xml.size() / 8},
  };
  // SCOPED_TRACE adds the case name to any failure, and EXPECT rather than ASSERT lets the
  // remaining cases still run.
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> compressed = deflate_raw(c.input);
    EXPECT_LE(compressed.size(), c.max_compressed);
    EXPECT_EQ(inflate_raw(compressed, c.input.size()), c.input);
  }
}

TEST(Deflate, ManyBlocksOfChangingTextInflateBack) {
  // Several blocks, each with its own dynamic codes: a text whose alphabet drifts from block to block.
  std::vector<uint8_t> input;
  const std::vector<uint8_t> noise = pseudo_random(400000, 4242);
  for (size_t i = 0; i < noise.size(); ++i) {
    // The alphabet grows by 20 every 50000 bytes, from 8 up to 8+7*20 = 148 symbols. For example,
    // i = 120000 gives 48 symbols, the characters '0' through '0'+47, so later blocks need
    // different codes.
    const uint8_t alphabet = static_cast<uint8_t>(8 + (i / 50000) * 20);
    input.push_back(static_cast<uint8_t>('0' + noise[i] % alphabet));
  }
  const std::vector<uint8_t> compressed = deflate_raw(input);
  EXPECT_LT(compressed.size(), input.size());
  EXPECT_EQ(inflate_raw(compressed, input.size()), input);
}

TEST(Crc32, MatchesZlib) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, bytes_of("a"), bytes_of("123456789"), pseudo_random(100000, 3), std::vector<uint8_t>(5000, 0xFF)};
  for (const std::vector<uint8_t>& input : inputs) {
    // zlib's crc32 is seeded with crc32(0, Z_NULL, 0), its initial value, so that the expected
    // value is the CRC of the whole input.
    const uint32_t expected =
        static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), input.data(), static_cast<uInt>(input.size())));
    EXPECT_EQ(crc32(input), expected) << input.size() << " bytes";
    // Splitting at half and continuing with crc32_update must give the one-pass value. For the
    // empty input both halves are empty.
    const size_t half = input.size() / 2;
    EXPECT_EQ(crc32_update(crc32(std::span(input).first(half)), std::span(input).subspan(half)), expected);
  }
  EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);  // the published check value
}

// The cost of an optimal prefix code without a length limit: the sum of all merge weights of Huffman's method.
uint64_t unlimited_cost(const std::vector<uint64_t>& frequencies) {
  // A min-heap repeatedly merges the two smallest weights, and the sum of all merged weights
  // equals the sum of frequency times depth. For example, {5, 9} merges once for a cost of 14 =
  // 5*1 + 9*1. Zero frequencies are ignored, and a single nonzero symbol costs 0.
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> heap;
  for (uint64_t f : frequencies) {
    if (f > 0) heap.push(f);
  }
  uint64_t cost = 0;
  while (heap.size() > 1) {
    const uint64_t a = heap.top();
    heap.pop();
    const uint64_t b = heap.top();
    heap.pop();
    cost += a + b;
    heap.push(a + b);
  }
  return cost;
}

// Always starts from {1, 1}, so a count below 2 still yields two values. Fibonacci weights give
// the deepest possible Huffman tree, so 30 symbols would need 29 bits and 19 symbols 18 bits, more
// than either limit.
std::vector<uint64_t> fibonacci(size_t count) {
  std::vector<uint64_t> out = {1, 1};
  while (out.size() < count) out.push_back(out[out.size() - 1] + out[out.size() - 2]);
  return out;
}

TEST(HuffmanLengths, AreCompleteWithinTheLimitAndOptimal) {
  struct Case {
    std::string name;
    std::vector<uint64_t> frequencies;
    int max_bits;
    bool limit_binds;  // the unlimited optimum would be deeper than max_bits
  };
  std::vector<uint64_t> with_zeros(30, 0);
  with_zeros[3] = 10;
  with_zeros[17] = 1;
  with_zeros[29] = 4;
  const std::vector<Case> cases = {
      {"two symbols", {5, 9}, 15, false},
      {"equal frequencies over 286 symbols", std::vector<uint64_t>(286, 1), 15, false},
      {"unused symbols keep length 0", with_zeros, 15, false},
      {"Fibonacci frequencies under 15 bits", fibonacci(30), 15, true},
      {"Fibonacci frequencies under 7 bits", fibonacci(19), 7, true},
      {"skewed code-length alphabet", {1000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 500}, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> lengths = limited_code_lengths(c.frequencies, c.max_bits);
    ASSERT_EQ(lengths.size(), c.frequencies.size());
    // Each code of length L adds 2^(max_bits-L). For example, lengths {1, 1} under 15 bits give
    // 2^14 + 2^14 = 2^15, which is a complete code.
    uint64_t kraft = 0;  // in units of 2^-max_bits; a complete code sums to exactly 2^max_bits
    uint64_t cost = 0;
    for (size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], c.max_bits);
      // A symbol gets length 0 exactly when its frequency is 0.
      EXPECT_EQ(lengths[s] == 0, c.frequencies[s] == 0) << "symbol " << s;
      if (lengths[s] > 0) kraft += uint64_t{1} << (c.max_bits - lengths[s]);
      cost += c.frequencies[s] * lengths[s];
    }
    EXPECT_EQ(kraft, uint64_t{1} << c.max_bits);
    // A binding limit must cost strictly more than the unlimited optimum; otherwise the limited
    // lengths must match the optimum exactly.
    if (c.limit_binds) {
      EXPECT_GT(cost, unlimited_cost(c.frequencies));
    } else {
      EXPECT_EQ(cost, unlimited_cost(c.frequencies));
    }
  }
}

// With fewer than two used symbols, two symbols still get one-bit codes so that the code is
// complete. All zeros give the first two symbols, a lone symbol at index 2 is paired with index 0,
// and a lone symbol at index 0 is paired with index 1.
TEST(HuffmanLengths, FewerThanTwoSymbolsStillGiveTwoOneBitCodes) {
  struct Case {
    std::vector<uint64_t> frequencies;
    std::vector<uint8_t> lengths;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {1, 1, 0}},
      {{0, 0, 7}, {1, 0, 1}},
      {{7, 0, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(limited_code_lengths(c.frequencies, 15), c.lengths);
}

TEST(HuffmanCodes, AreCanonicalAndBitReversed) {
  // The worked example of the deflate format: lengths (3,3,3,3,3,2,4,4) give codes 010,011,100,101,110,00,1110,1111.
  const std::vector<uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
  // Each code is bit-reversed within its own length, because deflate packs bits least significant
  // first but sends Huffman codes from their top bit. For example, 011 for symbol 1 becomes 110,
  // and 1110 for symbol 6 becomes 0111.
  const std::vector<uint16_t> expected = {0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111};
  EXPECT_EQ(canonical_codes(lengths), expected);
}

}  // namespace
}  // namespace quorvel::compress
