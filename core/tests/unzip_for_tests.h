// A small ZIP reader for tests, independent of the writer: the central directory walked by hand, zlib inflates.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test_support {

// Little-endian, as every ZIP field is: bytes 0x50 0x4b give 0x4b50. vector::at throws
// std::out_of_range for an offset past the end, so a truncated archive throws instead of being
// read beyond its end.
inline uint32_t read16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline uint32_t read32(const std::vector<uint8_t>& b, size_t at) { return read16(b, at) | (read16(b, at + 2) << 16); }

// A windowBits of -15 selects raw deflate with no zlib header or trailer, which is the form a ZIP
// entry stores.
inline std::string inflate_raw(const uint8_t* data, size_t compressed_size, size_t expected_size) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  // One spare byte: an entry that inflates past expected_size either misses Z_STREAM_END or comes
  // back longer, and unzip's size check catches both.
  std::string out(expected_size + 1, '\0');
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(compressed_size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << (stream.msg != nullptr ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the final block";
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

struct UnzippedEntry {
  std::string name;
  std::string content;
};

// The entries in central-directory order; every entry must be deflated and carry its true CRC-32.
inline std::vector<UnzippedEntry> unzip(const std::vector<uint8_t>& archive) {
  std::vector<UnzippedEntry> out;
  if (archive.size() < 22) {
    ADD_FAILURE() << "too short for a ZIP archive";
    return out;
  }
  // The end record is read at exactly 22 bytes before the end, so only an archive with an empty
  // comment is accepted.
  const size_t end = archive.size() - 22;
  EXPECT_EQ(read32(archive, end), 0x06054b50u);
  size_t central = read32(archive, end + 16);
  for (uint32_t i = 0; i < read16(archive, end + 10); ++i) {
    EXPECT_EQ(read32(archive, central), 0x02014b50u);
    EXPECT_EQ(read16(archive, central + 10), 8u) << "deflate";
    const uint32_t crc = read32(archive, central + 16);
    const uint32_t compressed = read32(archive, central + 20);
    const uint32_t size = read32(archive, central + 24);
    const uint32_t name_length = read16(archive, central + 28);
    const size_t local = read32(archive, central + 42);
    UnzippedEntry entry;
    entry.name.assign(archive.begin() + static_cast<std::ptrdiff_t>(central + 46),
                      archive.begin() + static_cast<std::ptrdiff_t>(central + 46 + name_length));
    // The local header's own name and extra lengths (offsets 26 and 28) are read again, because
    // they may differ from the central directory's.
    const size_t data = local + 30 + read16(archive, local + 26) + read16(archive, local + 28);
    entry.content = inflate_raw(archive.data() + data, compressed, size);
    EXPECT_EQ(entry.content.size(), size);
    EXPECT_EQ(crc, static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(entry.content.data()),
                                                 static_cast<uInt>(entry.content.size()))));
    out.push_back(std::move(entry));
    // The next central record starts after 46 fixed bytes plus the name, the extra field (length
    // at offset 30) and the comment (length at offset 32).
    central += 46 + name_length + read16(archive, central + 30) + read16(archive, central + 32);
  }
  return out;
}

}  // namespace quorvel::test_support
