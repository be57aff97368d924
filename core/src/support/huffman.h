// Length-limited Huffman code lengths and canonical codes, as deflate blocks need them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::compress {

// Optimal prefix-code lengths (package-merge) for the symbol frequencies, none longer than max_bits; symbols of
// frequency 0 get length 0. Fewer than two used symbols still get a complete code of two 1-bit codes, because
// inflaters reject a code with a single symbol. Needs at least two symbols and 2^max_bits >= their count.
[[nodiscard]] std::vector<uint8_t> limited_code_lengths(std::span<const uint64_t> frequencies, int max_bits);

// The canonical codes for the lengths, bit-reversed for a stream written least significant bit first.
[[nodiscard]] std::vector<uint16_t> canonical_codes(std::span<const uint8_t> lengths);

}  // namespace quorvel::compress
