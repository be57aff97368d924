// CRC-32 with a table built at compile time, so the checksum holds no run-time state.
#include "support/crc32.h"

#include <array>

namespace quorvel::compress {
namespace {

constexpr std::array<uint32_t, 256> make_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

}  // namespace

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (uint8_t byte : bytes) c = kTable[(c ^ byte) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t crc32(std::span<const uint8_t> bytes) { return crc32_update(0, bytes); }

}  // namespace quorvel::compress
