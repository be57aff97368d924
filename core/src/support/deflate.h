// A deflate encoder (raw stream, no zlib or gzip wrapper) for the ZIP packages the export writers build.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel::compress {

// The bytes as one raw deflate stream: LZ77 over a 32 KiB window with hash chains and lazy matching, each block
// coded with dynamic Huffman codes, the fixed codes or stored as is, whichever is shortest. The same input always
// gives the same output. Never fails.
[[nodiscard]] std::vector<uint8_t> deflate_raw(std::span<const uint8_t> input);

inline std::vector<uint8_t> deflate_raw(std::string_view text) {
  return deflate_raw(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace quorvel::compress
