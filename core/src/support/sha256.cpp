// SHA-256 in our own code, because the same engine is also built for the page without system libraries.
#include "support/sha256.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvel::sha256 {
namespace {

constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// count must lie in 1..31, because a count of 0 would shift by 32, which is undefined; every call
// passes a nonzero constant.
constexpr uint32_t rotate_right(uint32_t value, unsigned count) { return (value >> count) | (value << (32 - count)); }

// Four messages hashed side by side, one per 32-bit lane; plain vector arithmetic that every target compiles,
// with or without SIMD instructions.
using Lanes = uint32_t __attribute__((vector_size(16)));
constexpr size_t kLaneCount = sizeof(Lanes) / sizeof(uint32_t);
static_assert(kLaneCount == 4, "the block loader fills four lanes");

// A vector shifted by a scalar shifts every lane by the same count, so each lane rotates exactly
// as the scalar version above.
inline Lanes rotate_right(Lanes value, unsigned count) { return (value >> count) | (value << (32 - count)); }

// One round, of one message or of every lane; the caller rotates the roles of the eight working variables instead
// of moving their values.
template <class Word>
inline void round(Word a, Word b, Word c, Word& d, Word e, Word f, Word g, Word& h, Word constant_plus_word) {
  // choose is (e & f) ^ (~e & g) written with one operation fewer; majority below equals (a & b) ^
  // (a & c) ^ (b & c).
  const Word sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
  const Word choose = g ^ (e & (f ^ g));
  const Word t1 = h + sum1 + choose + constant_plus_word;
  const Word sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
  const Word majority = (a & b) | (c & (a | b));
  // The new e is d + t1 and the new a is t1 + sum0 + majority; writing them into d and h lets the
  // next call treat h as a and d as e without moving the other six.
  d += t1;
  h = t1 + sum0 + majority;
}

// Folds one 64-byte block into state; block must point at 64 readable bytes.
void compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  uint32_t schedule[64];
  for (size_t i = 0; i < 16; ++i) {
    // Message words are read big-endian, four bytes each.
    schedule[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
                  (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 =
        rotate_right(schedule[i - 15], 7) ^ rotate_right(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
    const uint32_t s1 = rotate_right(schedule[i - 2], 17) ^ rotate_right(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
    schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
  }
  // The round constants are added up front so that each round gets constant plus word as one
  // argument.
  for (size_t i = 0; i < 64; ++i) schedule[i] += kRoundConstants[i];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Eight rounds per pass: after eight one-step rotations of the roles, each variable is back
  // under its own name.
  for (size_t i = 0; i < 64; i += 8) {
    round(a, b, c, d, e, f, g, h, schedule[i]);
    round(h, a, b, c, d, e, f, g, schedule[i + 1]);
    round(g, h, a, b, c, d, e, f, schedule[i + 2]);
    round(f, g, h, a, b, c, d, e, schedule[i + 3]);
    round(e, f, g, h, a, b, c, d, schedule[i + 4]);
    round(d, e, f, g, h, a, b, c, schedule[i + 5]);
    round(c, d, e, f, g, h, a, b, schedule[i + 6]);
    round(b, c, d, e, f, g, h, a, schedule[i + 7]);
  }
  // Each working value is added to the state that entered the block, modulo 2^32.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}


// One block of every lane; lanes whose `active` mask is zero keep their state.
void compress_lanes(Lanes (&state)[8], const Lanes (&words)[16], Lanes active) {
  // Inactive lanes are still computed, on zero words, and their results are then masked away.
  Lanes schedule[64];
  for (size_t i = 0; i < 16; ++i) schedule[i] = words[i];
  for (size_t i = 16; i < 64; ++i) {
    const Lanes w15 = schedule[i - 15];
    const Lanes w2 = schedule[i - 2];
    const Lanes s0 = rotate_right(w15, 7) ^ rotate_right(w15, 18) ^ (w15 >> 3);
    const Lanes s1 = rotate_right(w2, 17) ^ rotate_right(w2, 19) ^ (w2 >> 10);
    schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
  }
  Lanes a = state[0], b = state[1], c = state[2], d = state[3];
  Lanes e = state[4], f = state[5], g = state[6], h = state[7];
  for (size_t i = 0; i < 64; i += 8) {
    // Adding a scalar constant to a vector broadcasts it to all four lanes.
    round(a, b, c, d, e, f, g, h, schedule[i] + kRoundConstants[i]);
    round(h, a, b, c, d, e, f, g, schedule[i + 1] + kRoundConstants[i + 1]);
    round(g, h, a, b, c, d, e, f, schedule[i + 2] + kRoundConstants[i + 2]);
    round(f, g, h, a, b, c, d, e, schedule[i + 3] + kRoundConstants[i + 3]);
    round(e, f, g, h, a, b, c, d, schedule[i + 4] + kRoundConstants[i + 4]);
    round(d, e, f, g, h, a, b, c, schedule[i + 5] + kRoundConstants[i + 5]);
    round(c, d, e, f, g, h, a, b, schedule[i + 6] + kRoundConstants[i + 6]);
    round(b, c, d, e, f, g, h, a, schedule[i + 7] + kRoundConstants[i + 7]);
  }
  const Lanes worked[8] = {a, b, c, d, e, f, g, h};
  // An all-ones mask adds the lane's result; a zero mask adds nothing, so the lane's state is
  // unchanged.
  for (size_t i = 0; i < 8; ++i) state[i] += worked[i] & active;
}

uint32_t big_endian_word(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | uint32_t{bytes[3]};
}

// Counts blocks for the bytes plus the 0x80 mark plus 8 length bytes. For example, length 55 gives
// 55 + 9 = 64, one block; length 56 gives (56 + 8) / 64 + 1 = 2; length 0 gives 1.
size_t block_count(size_t length) { return (length + 8) / 64 + 1; }

// Block `index` of the padded message: its bytes, the 0x80 end mark, zeros and, in the last block, the bit length.
void padded_block(std::string_view message, size_t index, uint8_t (&block)[64]) {
  const size_t begin = index * 64;
  // taken is zero for blocks past the message's end, leaving them all zeros apart from the mark or
  // length.
  const size_t taken = begin < message.size() ? std::min<size_t>(64, message.size() - begin) : 0;
  if (taken > 0) std::memcpy(block, message.data() + begin, taken);
  std::memset(block + taken, 0, 64 - taken);
  // The mark goes right after the last byte. When the message ends exactly on a block boundary
  // (size 64, begin 64), it lands at byte 0 of the next block. block_count keeps it below byte 56
  // in the last block.
  if (message.size() >= begin && message.size() < begin + 64) block[message.size() - begin] = 0x80;
  if (index + 1 == block_count(message.size())) {
    const uint64_t bit_length = uint64_t{message.size()} * 8;
    // The bit length is written big-endian into bytes 56..63, after the mark.
    for (size_t i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
  }
}

// Hashes up to four messages whose indices are `group`.
void digest_group(std::span<const std::string_view> texts, std::span<const size_t> group, std::span<Digest> out) {
  // group holds at most kLaneCount indices, and out is indexed by message index, so it must be as
  // long as texts.
  Lanes state[8];
  // Adding a scalar to a zero vector puts the same starting word in every lane.
  for (size_t i = 0; i < 8; ++i) state[i] = Lanes{} + kInitialState[i];
  size_t blocks[kLaneCount] = {};
  size_t most_blocks = 0;
  for (size_t lane = 0; lane < group.size(); ++lane) {
    blocks[lane] = block_count(texts[group[lane]].size());
    most_blocks = std::max(most_blocks, blocks[lane]);
  }
  for (size_t index = 0; index < most_blocks; ++index) {
    uint8_t blocks_bytes[kLaneCount][64];
    Lanes active = {};
    for (size_t lane = 0; lane < kLaneCount; ++lane) {
      // A lane past the group's end, or whose message has run out of blocks, gets a zero block and
      // a zero mask, so it keeps its finished state.
      if (lane < group.size() && index < blocks[lane]) {
        active[lane] = ~uint32_t{0};
        padded_block(texts[group[lane]], index, blocks_bytes[lane]);
      } else {
        std::memset(blocks_bytes[lane], 0, sizeof blocks_bytes[lane]);
      }
    }
    Lanes words[16];
    for (size_t i = 0; i < 16; ++i) {
      words[i] = Lanes{big_endian_word(blocks_bytes[0] + 4 * i), big_endian_word(blocks_bytes[1] + 4 * i),
                       big_endian_word(blocks_bytes[2] + 4 * i), big_endian_word(blocks_bytes[3] + 4 * i)};
    }
    compress_lanes(state, words, active);
  }
  for (size_t lane = 0; lane < group.size(); ++lane) {
    Digest& digest = out[group[lane]];
    for (size_t i = 0; i < 8; ++i) {
      // Picks this lane's word, which is then written out big-endian.
      const uint32_t word = state[i][lane];
      digest[4 * i] = static_cast<uint8_t>(word >> 24);
      digest[4 * i + 1] = static_cast<uint8_t>(word >> 16);
      digest[4 * i + 2] = static_cast<uint8_t>(word >> 8);
      digest[4 * i + 3] = static_cast<uint8_t>(word);
    }
  }
}

}  // namespace

Context start() {
  Context context;
  context.state = kInitialState;
  return context;
}

// Tops up a partial block left by an earlier call first. Whole blocks are then compressed straight
// from the input, and the remainder of fewer than 64 bytes waits in context.block.
void update(Context& context, std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t remaining = bytes.size();
  context.total_length += remaining;
  if (context.block_length > 0) {
    while (remaining > 0 && context.block_length < 64) {
      context.block[context.block_length++] = *data++;
      --remaining;
    }
    // The input ran out before the pending block was full, so there is nothing to compress yet.
    if (context.block_length < 64) return;
    compress(context.state, context.block.data());
    context.block_length = 0;
  }
  while (remaining >= 64) {
    compress(context.state, data);
    data += 64;
    remaining -= 64;
  }
  for (size_t i = 0; i < remaining; ++i) context.block[i] = data[i];
  context.block_length = remaining;
}

Digest finish(Context& context) {
  const uint64_t bit_length = context.total_length * 8;
  context.block[context.block_length++] = 0x80;
  // When the mark leaves more than 56 bytes used, the length no longer fits. For example, 56 bytes
  // pending become 57 with the mark, so that block is zero-filled and compressed, and the length
  // goes into a fresh block.
  if (context.block_length > 56) {
    while (context.block_length < 64) context.block[context.block_length++] = 0;
    compress(context.state, context.block.data());
    context.block_length = 0;
  }
  while (context.block_length < 56) context.block[context.block_length++] = 0;
  for (size_t i = 0; i < 8; ++i) context.block[56 + i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
  compress(context.state, context.block.data());
  // state is not reset to the starting values, so the context serves one message only.
  context.block_length = 0;
  Digest out{};
  for (size_t i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<uint8_t>(context.state[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(context.state[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(context.state[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(context.state[i]);
  }
  return out;
}

Digest digest(std::string_view bytes) {
  Context context = start();
  update(context, bytes);
  return finish(context);
}

// out must hold texts.size() digests; each lands at its own text's index, whatever the grouping.
void digest_each(std::span<const std::string_view> texts, std::span<Digest> out) {
  // Messages of equal block count share a group, so that no lane idles while another finishes. Nearly all
  // messages fit one block; the few longer ones follow, ordered by length.
  std::vector<size_t> order;
  order.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (block_count(texts[i].size()) == 1) order.push_back(i);
  }
  const size_t single_blocks = order.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (block_count(texts[i].size()) > 1) order.push_back(i);
  }
  // A stable sort keeps equal lengths in index order. Neighbouring longer messages then mostly
  // share a block count, and a group with mixed counts is still correct through the lane mask.
  std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(single_blocks), order.end(),
                   [&](size_t left, size_t right) { return texts[left].size() < texts[right].size(); });
  for (size_t first = 0; first < order.size(); first += kLaneCount) {
    // The last group may hold fewer than four messages.
    const size_t count = std::min(kLaneCount, order.size() - first);
    digest_group(texts, std::span<const size_t>(order).subspan(first, count), out);
  }
}

// Writes two characters per byte, high nibble first.
std::string to_hex(const uint8_t* bytes, size_t count, bool upper_case) {
  const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string to_hex(const Digest& value, bool upper_case) { return to_hex(value.data(), value.size(), upper_case); }

}  // namespace quorvel::sha256
