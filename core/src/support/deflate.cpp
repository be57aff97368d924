// Deflate encoding: LZ77 with hash chains and lazy matching, then per block the cheapest of dynamic Huffman,
// fixed Huffman and stored coding.
#include "support/deflate.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/huffman.h"

namespace quorvel::compress {
namespace {

constexpr size_t kWindowSize = 32768;  // the largest distance deflate can express
constexpr size_t kWindowMask = kWindowSize - 1;
constexpr int kHashBits = 15;
// Chain links are 32-bit: half the memory of size_t links keeps more of the chains in cache. Inputs at or over
// 4 GiB cannot be placed in a package anyway, and `deflate_raw` falls back to 64-bit links for them.
constexpr uint32_t kNoPosition32 = UINT32_MAX;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
// The search effort of zlib's level 6, which the packages are specified against.
constexpr size_t kGoodLength = 8;
constexpr size_t kMaxLazy = 16;
constexpr size_t kNiceLength = 128;
constexpr int kMaxChain = 128;
// Symbols per block: large enough to pay for a dynamic header, small enough to follow changes in the data.
constexpr size_t kBlockSymbols = 16384;

constexpr size_t kLiteralCodes = 286;  // 0-255 literals, 256 end of block, 257-285 lengths
constexpr size_t kDistanceCodes = 30;
constexpr uint16_t kEndOfBlock = 256;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr std::array<uint8_t, kMaxMatch + 1> make_length_codes() {
  std::array<uint8_t, kMaxMatch + 1> codes{};
  for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
    size_t code = 0;
    while (code + 1 < kLengthBase.size() && kLengthBase[code + 1] <= length) ++code;
    codes[length] = static_cast<uint8_t>(code);
  }
  return codes;
}
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthCode = make_length_codes();

// Distance codes by table: distances 1-256 directly, longer ones by (distance - 1) / 128, since every code
// from 16 on covers a whole number of 128-byte steps.
struct DistanceCodeTable {
  std::array<uint8_t, 256> near{};
  std::array<uint8_t, 256> far{};
};

constexpr DistanceCodeTable make_distance_code_table() {
  DistanceCodeTable table;
  for (size_t distance = 1; distance <= 256; ++distance) {
    size_t code = 0;
    while (code + 1 < kDistanceBase.size() && kDistanceBase[code + 1] <= distance) ++code;
    table.near[distance - 1] = static_cast<uint8_t>(code);
  }
  for (size_t step = 2; step < 256; ++step) {
    const size_t distance = step * 128 + 1;
    size_t code = 0;
    while (code + 1 < kDistanceBase.size() && kDistanceBase[code + 1] <= distance) ++code;
    table.far[step] = static_cast<uint8_t>(code);
  }
  return table;
}
constexpr DistanceCodeTable kDistanceCodeTable = make_distance_code_table();

uint8_t distance_code(size_t distance) {
  return distance <= 256 ? kDistanceCodeTable.near[distance - 1] : kDistanceCodeTable.far[(distance - 1) >> 7];
}

// A literal byte (distance 0) or a back-reference of `value` bytes at `distance`.
struct Token {
  uint16_t value = 0;
  uint16_t distance = 0;
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Bits gather in a 64-bit buffer and leave it four bytes at a time; `count` is at most 32.
  void put(uint32_t bits, unsigned count) {
    buffer_ |= static_cast<uint64_t>(bits) << fill_;
    fill_ += count;
    if (fill_ >= 32) {
      const size_t at = out_.size();
      out_.resize(at + 4);
      for (size_t i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(buffer_ >> (8 * i));
      buffer_ >>= 32;
      fill_ -= 32;
    }
  }
  // Pads to a byte boundary and writes out every whole byte.
  void align() {
    if (fill_ % 8 != 0) fill_ += 8 - fill_ % 8;
    while (fill_ > 0) {
      out_.push_back(static_cast<uint8_t>(buffer_ & 0xFFu));
      buffer_ >>= 8;
      fill_ -= 8;
    }
  }
  void put_byte(uint8_t byte) { out_.push_back(byte); }  // only right after align()
  unsigned fill() const { return fill_ % 8; }  // bits in the last, partial byte

 private:
  std::vector<uint8_t>& out_;
  uint64_t buffer_ = 0;
  unsigned fill_ = 0;
};

// A Huffman code ready to write: lengths and bit-reversed codes per symbol.
struct Code {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
};

Code make_code(std::vector<uint8_t> lengths) {
  Code code;
  code.codes = canonical_codes(lengths);
  code.lengths = std::move(lengths);
  return code;
}

Code fixed_literal_code() {
  std::vector<uint8_t> lengths(288, 8);
  std::fill(lengths.begin() + 144, lengths.begin() + 256, uint8_t{9});
  std::fill(lengths.begin() + 256, lengths.begin() + 280, uint8_t{7});
  return make_code(std::move(lengths));
}

Code fixed_distance_code() { return make_code(std::vector<uint8_t>(30, 5)); }

// One run-length instruction of the code-length sequence: symbol 0-15 is a length, 16 repeats the previous
// length, 17 and 18 are runs of zeros; `extra` holds the repeat count's extra bits.
struct LengthInstruction {
  uint8_t symbol = 0;
  uint8_t extra = 0;
};

constexpr std::array<uint8_t, 19> kInstructionExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

std::vector<LengthInstruction> run_length_encode(const std::vector<uint8_t>& lengths) {
  std::vector<LengthInstruction> out;
  size_t i = 0;
  while (i < lengths.size()) {
    const uint8_t value = lengths[i];
    size_t end = i;
    while (end < lengths.size() && lengths[end] == value) ++end;
    size_t run = end - i;
    if (value == 0) {
      while (run >= 11) {
        const size_t take = std::min<size_t>(run, 138);
        out.push_back({18, static_cast<uint8_t>(take - 11)});
        run -= take;
      }
      if (run >= 3) {
        out.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      out.push_back({value, 0});
      --run;
      while (run >= 3) {
        const size_t take = std::min<size_t>(run, 6);
        out.push_back({16, static_cast<uint8_t>(take - 3)});
        run -= take;
      }
    }
    for (; run > 0; --run) out.push_back({value, 0});
    i = end;
  }
  return out;
}

// Everything a dynamic block's header needs, and what the block costs with it.
struct DynamicHeader {
  Code literals;
  Code distances;
  Code code_lengths;
  size_t literal_count = 0;      // HLIT + 257
  size_t distance_count = 0;     // HDIST + 1
  size_t code_length_count = 0;  // HCLEN + 4
  std::vector<LengthInstruction> instructions;
  uint64_t bits = 0;
};

uint64_t symbol_bits(const std::vector<uint64_t>& frequencies, const std::vector<uint8_t>& lengths) {
  uint64_t bits = 0;
  for (size_t symbol = 0; symbol < frequencies.size(); ++symbol) bits += frequencies[symbol] * lengths[symbol];
  return bits;
}

DynamicHeader plan_dynamic(const std::vector<uint64_t>& literal_freq, const std::vector<uint64_t>& distance_freq) {
  DynamicHeader header;
  header.literals = make_code(limited_code_lengths(literal_freq, 15));
  header.distances = make_code(limited_code_lengths(distance_freq, 15));
  header.literal_count = 257;
  for (size_t symbol = 257; symbol < kLiteralCodes; ++symbol) {
    if (header.literals.lengths[symbol] != 0) header.literal_count = symbol + 1;
  }
  header.distance_count = 1;
  for (size_t symbol = 1; symbol < kDistanceCodes; ++symbol) {
    if (header.distances.lengths[symbol] != 0) header.distance_count = symbol + 1;
  }
  std::vector<uint8_t> all(header.literals.lengths.begin(),
                           header.literals.lengths.begin() + static_cast<std::ptrdiff_t>(header.literal_count));
  all.insert(all.end(), header.distances.lengths.begin(),
             header.distances.lengths.begin() + static_cast<std::ptrdiff_t>(header.distance_count));
  header.instructions = run_length_encode(all);
  std::vector<uint64_t> length_freq(19, 0);
  for (const LengthInstruction& instruction : header.instructions) ++length_freq[instruction.symbol];
  header.code_lengths = make_code(limited_code_lengths(length_freq, 7));
  header.code_length_count = 4;
  for (size_t i = 4; i < kCodeLengthOrder.size(); ++i) {
    if (header.code_lengths.lengths[kCodeLengthOrder[i]] != 0) header.code_length_count = i + 1;
  }
  header.bits = 3 + 5 + 5 + 4 + 3 * header.code_length_count;
  for (const LengthInstruction& instruction : header.instructions) {
    header.bits += header.code_lengths.lengths[instruction.symbol] + kInstructionExtraBits[instruction.symbol];
  }
  header.bits += symbol_bits(literal_freq, header.literals.lengths);
  header.bits += symbol_bits(distance_freq, header.distances.lengths);
  return header;
}

void write_tokens(BitWriter& out, std::span<const Token> tokens, const Code& literals, const Code& distances) {
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      out.put(literals.codes[token.value], literals.lengths[token.value]);
      continue;
    }
    const uint8_t length_code = kLengthCode[token.value];
    const size_t length_symbol = 257 + length_code;
    out.put(literals.codes[length_symbol], literals.lengths[length_symbol]);
    out.put(token.value - kLengthBase[length_code], kLengthExtra[length_code]);
    const uint8_t dist_code = distance_code(token.distance);
    out.put(distances.codes[dist_code], distances.lengths[dist_code]);
    out.put(token.distance - kDistanceBase[dist_code], kDistanceExtra[dist_code]);
  }
  out.put(literals.codes[kEndOfBlock], literals.lengths[kEndOfBlock]);
}

void write_stored(BitWriter& out, std::span<const uint8_t> bytes, bool final_block) {
  size_t offset = 0;
  do {
    const size_t chunk = std::min<size_t>(bytes.size() - offset, 65535);
    const bool last_chunk = offset + chunk == bytes.size();
    out.put(final_block && last_chunk ? 1u : 0u, 1);
    out.put(0, 2);
    out.align();
    out.put(static_cast<uint32_t>(chunk), 16);
    out.put(static_cast<uint32_t>(~chunk & 0xFFFFu), 16);
    out.align();  // writes the length fields out, so the bytes follow them
    for (size_t i = 0; i < chunk; ++i) out.put_byte(bytes[offset + i]);
    offset += chunk;
  } while (offset < bytes.size());
}

uint64_t stored_bits(size_t byte_count, unsigned fill) {
  const uint64_t chunks = byte_count == 0 ? 1 : (byte_count + 65534) / 65535;
  const uint64_t first_padding = (8 - (fill + 3) % 8) % 8;
  // Every chunk after the first starts on a byte boundary, so its 3 header bits are padded by 5.
  return 3 + first_padding + 32 + (chunks - 1) * (8 + 32) + 8 * static_cast<uint64_t>(byte_count);
}

// Writes one block of tokens covering `bytes`, in whichever of the three codings is shortest.
void write_block(BitWriter& out, std::span<const Token> tokens, std::span<const uint8_t> bytes, bool final_block,
                 const Code& fixed_literals, const Code& fixed_distances) {
  std::vector<uint64_t> literal_freq(kLiteralCodes, 0);
  std::vector<uint64_t> distance_freq(kDistanceCodes, 0);
  uint64_t extra_bits = 0;
  for (const Token& token : tokens) {
    if (token.distance == 0) {
      ++literal_freq[token.value];
      continue;
    }
    const uint8_t length_code = kLengthCode[token.value];
    const uint8_t dist_code = distance_code(token.distance);
    ++literal_freq[257 + length_code];
    ++distance_freq[dist_code];
    extra_bits += kLengthExtra[length_code] + kDistanceExtra[dist_code];
  }
  ++literal_freq[kEndOfBlock];

  const DynamicHeader dynamic = plan_dynamic(literal_freq, distance_freq);
  const uint64_t dynamic_bits = dynamic.bits + extra_bits;
  const uint64_t fixed_bits =
      3 + extra_bits +
      symbol_bits(literal_freq, std::vector<uint8_t>(fixed_literals.lengths.begin(),
                                                     fixed_literals.lengths.begin() + kLiteralCodes)) +
      symbol_bits(distance_freq, fixed_distances.lengths);
  const uint64_t stored = stored_bits(bytes.size(), out.fill());

  if (stored < dynamic_bits && stored < fixed_bits) {
    write_stored(out, bytes, final_block);
    return;
  }
  const uint32_t final_bit = final_block ? 1u : 0u;
  if (fixed_bits <= dynamic_bits) {
    out.put(final_bit | (1u << 1), 3);
    write_tokens(out, tokens, fixed_literals, fixed_distances);
    return;
  }
  out.put(final_bit | (2u << 1), 3);
  out.put(static_cast<uint32_t>(dynamic.literal_count - 257), 5);
  out.put(static_cast<uint32_t>(dynamic.distance_count - 1), 5);
  out.put(static_cast<uint32_t>(dynamic.code_length_count - 4), 4);
  for (size_t i = 0; i < dynamic.code_length_count; ++i) {
    out.put(dynamic.code_lengths.lengths[kCodeLengthOrder[i]], 3);
  }
  for (const LengthInstruction& instruction : dynamic.instructions) {
    out.put(dynamic.code_lengths.codes[instruction.symbol], dynamic.code_lengths.lengths[instruction.symbol]);
    out.put(instruction.extra, kInstructionExtraBits[instruction.symbol]);
  }
  write_tokens(out, tokens, dynamic.literals, dynamic.distances);
}

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

// Bytes shared by the two runs from their start, at most `limit`: eight at a time, then the first that differs.
size_t common_prefix(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    const uint64_t difference = x ^ y;
    if (difference != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return length + static_cast<size_t>(std::countr_zero(difference)) / 8;
      } else {
        return length + static_cast<size_t>(std::countl_zero(difference)) / 8;
      }
    }
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

// The hash chains over the last 32 KiB: head holds the latest position per hash of three bytes, previous links
// each position to the one before it with the same hash.
template <class Position>
class MatchFinder {
 public:
  static constexpr Position kNone = static_cast<Position>(-1);

  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data), head_(size_t{1} << kHashBits, kNone), previous_(kWindowSize, kNone) {}

  void insert(size_t position) {
    if (position + kMinMatch > data_.size()) return;
    const uint32_t hash = hash_at(position);
    previous_[position & kWindowMask] = head_[hash];
    head_[hash] = static_cast<Position>(position);
  }

  // The longest earlier match at the position that is longer than `shorter_than_this`; length 0 when none.
  // Positions must be searched before they are inserted, so that a match at the full distance can be found.
  Match longest(size_t position, size_t shorter_than_this) const {
    Match best;
    if (position + kMinMatch > data_.size()) return best;
    const size_t limit = std::min(kMaxMatch, data_.size() - position);
    size_t best_length = std::max(shorter_than_this, kMinMatch - 1);
    if (best_length >= limit) return best;
    int chain = shorter_than_this >= kGoodLength ? kMaxChain / 4 : kMaxChain;
    const uint8_t* here = data_.data() + position;
    for (Position candidate = head_[hash_at(position)]; candidate != kNone && chain > 0;
         candidate = previous_[candidate & kWindowMask], --chain) {
      const size_t distance = position - candidate;
      if (distance > kWindowSize) break;
      const uint8_t* there = data_.data() + candidate;
      if (there[best_length] != here[best_length] || there[0] != here[0] || there[1] != here[1]) continue;
      const size_t length = common_prefix(there, here, limit);
      if (length > best_length) {
        best_length = length;
        best = Match{length, distance};
        if (length >= kNiceLength || length >= limit) break;
      }
    }
    return best;
  }

 private:
  uint32_t hash_at(size_t position) const {
    const uint32_t key = static_cast<uint32_t>(data_[position]) | (static_cast<uint32_t>(data_[position + 1]) << 8) |
                         (static_cast<uint32_t>(data_[position + 2]) << 16);
    return (key * 2654435761u) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<Position> head_;
  std::vector<Position> previous_;
};

template <class Position>
std::vector<uint8_t> deflate_with(std::span<const uint8_t> input) {
  std::vector<uint8_t> output;
  output.reserve(input.size() / 4 + 64);
  BitWriter out(output);
  const Code fixed_literals = fixed_literal_code();
  const Code fixed_distances = fixed_distance_code();
  MatchFinder<Position> finder(input);

  std::vector<Token> tokens;
  tokens.reserve(kBlockSymbols);
  size_t block_start = 0;  // first byte of the block being collected
  size_t covered = 0;      // bytes already turned into tokens
  auto emit_literal = [&](size_t position) {
    tokens.push_back(Token{input[position], 0});
    covered = position + 1;
  };
  auto emit_match = [&](size_t position, const Match& match) {
    tokens.push_back(Token{static_cast<uint16_t>(match.length), static_cast<uint16_t>(match.distance)});
    covered = position + match.length;
  };
  auto flush_if_full = [&] {
    if (tokens.size() < kBlockSymbols) return;
    write_block(out, tokens, input.subspan(block_start, covered - block_start), false, fixed_literals, fixed_distances);
    tokens.clear();
    block_start = covered;
  };

  // Lazy matching: a match found at one position is held back while the next position offers a longer one.
  bool holding = false;
  Match held;
  size_t position = 0;
  while (position < input.size()) {
    const Match current = finder.longest(position, holding ? held.length : 0);
    finder.insert(position);
    if (holding) {
      if (current.length > held.length) {
        emit_literal(position - 1);
        held = current;
        ++position;
      } else {
        emit_match(position - 1, held);
        for (size_t p = position + 1; p < position - 1 + held.length; ++p) finder.insert(p);
        position = position - 1 + held.length;
        holding = false;
      }
    } else if (current.length >= kMinMatch && current.length < kMaxLazy) {
      held = current;
      holding = true;
      ++position;
    } else if (current.length >= kMinMatch) {
      emit_match(position, current);
      for (size_t p = position + 1; p < position + current.length; ++p) finder.insert(p);
      position += current.length;
    } else {
      emit_literal(position);
      ++position;
    }
    flush_if_full();
  }
  if (holding) emit_match(position - 1, held);
  write_block(out, tokens, input.subspan(block_start, covered - block_start), true, fixed_literals, fixed_distances);
  out.align();
  return output;
}

}  // namespace

std::vector<uint8_t> deflate_raw(std::span<const uint8_t> input) {
  if (input.size() < kNoPosition32) return deflate_with<uint32_t>(input);
  return deflate_with<size_t>(input);
}

}  // namespace quorvel::compress
