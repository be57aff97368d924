// CRC-32 (the reflected 0xEDB88320 polynomial of ZIP, gzip and PNG) over bytes in memory.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel::compress {

// The checksum of the bytes; 0 for no bytes.
[[nodiscard]] uint32_t crc32(std::span<const uint8_t> bytes);
// Continues a checksum: crc32_update(crc32(a), b) equals the checksum of a followed by b.
[[nodiscard]] uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace quorvel::compress
