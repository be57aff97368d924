// SHA-256 of byte texts, one-shot and incremental, with a lower/upper-case hex form of the digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::sha256 {

using Digest = std::array<uint8_t, 32>;

// Incremental hashing: update any number of times, then finish once.
struct Context {
  std::array<uint32_t, 8> state{};
  std::array<uint8_t, 64> block{};
  size_t block_length = 0;
  uint64_t total_length = 0;  // bytes hashed so far
};

[[nodiscard]] Context start();
void update(Context& context, std::string_view bytes);
// The context must not be updated or finished again afterwards.
[[nodiscard]] Digest finish(Context& context);

[[nodiscard]] Digest digest(std::string_view bytes);

// out[i] becomes digest(texts[i]); many short texts go several at a time through vector lanes, which is far
// quicker than one by one. `out` holds at least as many digests as there are texts.
void digest_each(std::span<const std::string_view> texts, std::span<Digest> out);

// Two hex digits per byte, first byte first; upper case when asked.
[[nodiscard]] std::string to_hex(const uint8_t* bytes, size_t count, bool upper_case = false);
[[nodiscard]] std::string to_hex(const Digest& digest, bool upper_case = false);

}  // namespace quorvel::sha256
