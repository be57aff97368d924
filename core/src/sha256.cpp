// SHA-256 in our own code, because the same engine is also built for the page without system libraries.
#include "sha256.h"

namespace quorvel::sha256 {
namespace {

// Computes SHA-256 digests with a streaming Context. start loads the initial hash state. update
// buffers input into 64-byte blocks and compresses each full block. finish pads the data, appends
// the message length in bits and writes the state out as 32 big-endian bytes. digest runs the
// three in that order for a single buffer, and to_hex renders each byte as two hex digits. finish
// alters the state, so one Context yields one digest.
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

// count must lie in 1..31; a count of 0 would shift by 32, which C++ leaves undefined. Every call
// here uses 2 to 25.
constexpr uint32_t rotate_right(uint32_t value, unsigned count) { return (value >> count) | (value << (32 - count)); }

// One round; the caller rotates the roles of the eight working variables instead of moving their values.
inline void round(uint32_t a, uint32_t b, uint32_t c, uint32_t& d, uint32_t e, uint32_t f, uint32_t g, uint32_t& h,
                  uint32_t constant_plus_word) {
  const uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
  // Equals (e & f) ^ (~e & g): each bit is taken from f where e is 1 and from g where e is 0,
  // using one fewer operation.
  const uint32_t choose = g ^ (e & (f ^ g));
  const uint32_t t1 = h + sum1 + choose + constant_plus_word;
  const uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
  // True where at least two of a, b and c are 1, the same as the usual xor-of-ands form.
  const uint32_t majority = (a & b) | (c & (a | b));
  // d becomes the next round's e and h the next round's a. The caller passes the letters shifted
  // by one, so no values are copied.
  d += t1;
  h = t1 + sum0 + majority;
}

void compress(std::array<uint32_t, 8>& state, const uint8_t* block) {
  uint32_t schedule[64];
  for (size_t i = 0; i < 16; ++i) {
    // Words are read big-endian, as SHA-256 defines.
    schedule[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
                  (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 =
        rotate_right(schedule[i - 15], 7) ^ rotate_right(schedule[i - 15], 18) ^ (schedule[i - 15] >> 3);
    const uint32_t s1 = rotate_right(schedule[i - 2], 17) ^ rotate_right(schedule[i - 2], 19) ^ (schedule[i - 2] >> 10);
    schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
  }
  // Adding the round constants up front lets each round take a single combined word.
  for (size_t i = 0; i < 64; ++i) schedule[i] += kRoundConstants[i];
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  // Each call shifts the letter roles by one. After eight calls they are back in place, so the
  // loop steps by 8.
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
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

Context start() {
  Context context;
  context.state = kInitialState;
  return context;
}

void update(Context& context, std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t remaining = bytes.size();
  context.total_length += remaining;
  // Finish a partly filled block first, so bytes are compressed in input order.
  if (context.block_length > 0) {
    while (remaining > 0 && context.block_length < 64) {
      context.block[context.block_length++] = *data++;
      --remaining;
    }
    if (context.block_length < 64) return;
    compress(context.state, context.block.data());
    context.block_length = 0;
  }
  while (remaining >= 64) {
    compress(context.state, data);
    data += 64;
    remaining -= 64;
  }
  // Fewer than 64 bytes remain; they wait in the block for the next update or for finish.
  for (size_t i = 0; i < remaining; ++i) context.block[i] = data[i];
  context.block_length = remaining;
}

Digest finish(Context& context) {
  const uint64_t bit_length = context.total_length * 8;
  // The 0x80 byte marks the end of the data. Example: 60 buffered bytes become 61, leaving no room
  // for the 8-byte length, so a zero-filled extra block is compressed first. 55 bytes become 56
  // and still fit.
  context.block[context.block_length++] = 0x80;
  if (context.block_length > 56) {
    while (context.block_length < 64) context.block[context.block_length++] = 0;
    compress(context.state, context.block.data());
    context.block_length = 0;
  }
  while (context.block_length < 56) context.block[context.block_length++] = 0;
  // The bit length fills the last 8 bytes, most significant byte first.
  for (size_t i = 0; i < 8; ++i) context.block[56 + i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
  compress(context.state, context.block.data());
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

std::string to_hex(const uint8_t* bytes, size_t count, bool upper_case) {
  // Each byte gives two characters, high nibble first.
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
