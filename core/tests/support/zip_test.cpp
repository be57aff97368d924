// The ZIP writer, read back field by field with a reader of our own and zlib's inflate.
#include "support/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "unzip_for_tests.h"

namespace quorvel::zip {
namespace {

using test_support::read16;
using test_support::read32;

// Walks the end record, the central directory and each local header, checking every fixed field on the way.
void expect_archive_holds(const std::vector<uint8_t>& archive, const std::vector<ZipEntry>& entries) {
  // 22 bytes is the fixed size of the end-of-central-directory record with an empty comment.
  // Placing it at the very end is only right because the comment length at +20 is zero.
  ASSERT_GE(archive.size(), 22u);
  const size_t end = archive.size() - 22;
  ASSERT_EQ(read32(archive, end), 0x06054b50u);
  // Both disk numbers are zero, so the archive is a single disk.
  EXPECT_EQ(read16(archive, end + 4), 0u);
  EXPECT_EQ(read16(archive, end + 6), 0u);
  ASSERT_EQ(read16(archive, end + 8), entries.size());
  ASSERT_EQ(read16(archive, end + 10), entries.size());
  // The directory's offset (+16) plus its size (+12) must land exactly on the end record, so
  // nothing sits between them.
  const size_t directory = read32(archive, end + 16);
  EXPECT_EQ(directory + read32(archive, end + 12), end);
  EXPECT_EQ(read16(archive, end + 20), 0u) << "archive comment";

  // central steps through the directory records. expected_local is where the next local header
  // must start: 0 for the first, then directly after the previous entry's compressed data.
  size_t central = directory;
  size_t expected_local = 0;
  for (const ZipEntry& entry : entries) {
    SCOPED_TRACE(std::string(entry.name));
    const size_t central_start = central;
    ASSERT_EQ(read32(archive, central), 0x02014b50u);
    // The high byte of "version made by" names the host system, and 3 is Unix.
    EXPECT_EQ(read16(archive, central + 4) >> 8, 3u) << "made on Unix";
    EXPECT_EQ(read16(archive, central + 8), 0u) << "flags";
    EXPECT_EQ(read16(archive, central + 10), 8u) << "deflate";
    EXPECT_EQ(read16(archive, central + 12), 0u) << "time 00:00:00";
    EXPECT_EQ(read16(archive, central + 14), 0x21u) << "date 1980-01-01";
    const uint32_t crc = read32(archive, central + 16);
    const uint32_t compressed = read32(archive, central + 20);
    const uint32_t size = read32(archive, central + 24);
    const uint32_t name_length = read16(archive, central + 28);
    EXPECT_EQ(read16(archive, central + 30), 0u) << "extra field";
    EXPECT_EQ(read16(archive, central + 32), 0u) << "comment";
    // The external attributes carry the Unix mode in their upper 16 bits; 0100644 is a regular
    // file with permissions rw-r--r--.
    EXPECT_EQ(read32(archive, central + 38), 0100644u << 16) << "mode";
    const size_t local = read32(archive, central + 42);
    EXPECT_EQ(local, expected_local);
    EXPECT_EQ(std::string(archive.begin() + static_cast<std::ptrdiff_t>(central + 46),
                          archive.begin() + static_cast<std::ptrdiff_t>(central + 46 + name_length)),
              entry.name);
    // Each central record is 46 fixed bytes plus the name, because the extra field and comment
    // lengths are checked to be zero.
    central += 46 + name_length;

    ASSERT_EQ(read32(archive, local), 0x04034b50u);
    // From "version needed" to the name length, the local header repeats the central one two bytes earlier.
    for (size_t field = 4; field < 28; field += 2) {
      // The central record has the extra "version made by" field at offset 4, so local offset 4
      // pairs with central offset 6. For example, the CRC at local 14 matches central 16.
      EXPECT_EQ(read16(archive, local + field), read16(archive, central_start + field + 2))
          << "local header field at " << field << " differs from the central directory";
    }
    EXPECT_EQ(read16(archive, local + 28), 0u) << "local extra field";
    // The data starts right after the 30-byte local header and the name, because the local extra
    // length is zero.
    const size_t data = local + 30 + name_length;
    EXPECT_EQ(size, entry.data.size());
    // The data is raw deflate with no zlib header, inflated to exactly the size the directory
    // states.
    const std::string content = test_support::inflate_raw(archive.data() + data, compressed, size);
    EXPECT_EQ(content, entry.data);
    // The CRC is checked against the inflated content, using zlib's crc32 seeded with 0.
    EXPECT_EQ(crc, static_cast<uint32_t>(
                       ::crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))));
    // The next header follows the compressed data directly, which means there is no data
    // descriptor; this matches the zero flags.
    expected_local = data + compressed;
  }
  // After the last entry the directory must start right there. For the empty archive both values
  // are 0.
  EXPECT_EQ(expected_local, directory);
}

TEST(ZipArchive, HoldsEachEntryInOrderWithTheFixedSettings) {
  // 200000 repeated bytes compress far below their size, so a mix-up between the compressed size
  // and the uncompressed size would break the offset chain.
  const std::string big(200000, 'q');
  const std::vector<std::vector<ZipEntry>> archives = {
      {},
      {{"empty.txt", ""}},
      {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"xl/big.xml", big}},
  };
  for (const std::vector<ZipEntry>& entries : archives) {
    const Result<std::vector<uint8_t>> archive = write_archive(entries);
    ASSERT_TRUE(archive.ok()) << archive.error();
    expect_archive_holds(*archive, entries);
  }
}

TEST(ZipArchive, RefusesWhatItCannotWrite) {
  // A static byte gives the oversized view a valid start address, and the writer must refuse the
  // view without reading it.
  static const char byte = 'x';
  // 65536 bytes is one more than a 16-bit name length can hold.
  const std::string long_name(65536, 'n');
  struct Case {
    std::string name;
    ZipEntry entry;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"empty name", {"", "data"}, "zip start_file: "},
      {"name longer than 65535 bytes", {long_name, "data"}, "zip start_file: "},
      {"non-ASCII name", {"caf\xC3\xA9.xml", "data"}, "zip start_file: "},
      {"control character in the name", {"a\nb.xml", "data"}, "zip start_file: "},
      // The size is refused before a single byte is read, so the view never has to be backed by memory.
      {"data beyond 4 GiB", {"big.bin", std::string_view(&byte, (size_t{1} << 32) + 1)}, "zip write: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bad entry follows a good one, so the refusal also has to work partway through an
    // archive.
    const std::vector<ZipEntry> entries = {{"first.xml", "ok"}, c.entry};
    const Result<std::vector<uint8_t>> archive = write_archive(entries);
    ASSERT_FALSE(archive.ok());
    // rfind with position 0 matches only at the start, so this checks that the error begins with
    // the expected prefix.
    EXPECT_EQ(archive.error().rfind(c.error_start, 0), 0u) << archive.error();
  }
}

}  // namespace
}  // namespace quorvel::zip
