// ZIP archive layout: a local header and deflated data per entry, then the central directory and its end record.
#include "support/zip.h"

#include <string>

#include "support/crc32.h"
#include "support/deflate.h"

namespace quorvel::zip {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndOfDirectorySignature = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;                          // 2.0: deflate
constexpr uint16_t kVersionMadeBy = (3u << 8) | kVersionNeeded;  // host 3: Unix
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kDosTime = 0;       // 00:00:00
constexpr uint16_t kDosDate = 0x0021;  // 1980-01-01, the earliest date a ZIP entry can carry
constexpr uint32_t kUnixRegularFile0644 = 0100644u << 16;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kMax16 = 0xFFFFu;

void put16(std::vector<uint8_t>& out, uint64_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFFu));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFFu));
}

void put32(std::vector<uint8_t>& out, uint64_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, (value >> 16) & 0xFFFFu);
}

void put_text(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// What the central directory repeats about an entry already written.
struct WrittenEntry {
  std::string_view name;
  uint32_t crc = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t header_offset = 0;
};

// The entry name for a message: quoted, and cut short when long.
std::string quoted_name(std::string_view name) {
  std::string out(1, '"');
  out.append(name.substr(0, 80));
  out.push_back('"');
  return out;
}

bool is_printable_ascii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// The fields local and central headers share, from "version needed" to the name length.
void put_common_fields(std::vector<uint8_t>& out, const WrittenEntry& entry) {
  put16(out, kVersionNeeded);
  put16(out, 0);  // flags: sizes are known up front, so no data descriptor
  put16(out, kMethodDeflate);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, entry.crc);
  put32(out, entry.compressed_size);
  put32(out, entry.size);
  put16(out, entry.name.size());
  put16(out, 0);  // extra field length
}

}  // namespace

Result<std::vector<uint8_t>> write_archive(std::span<const ZipEntry> entries) {
  std::vector<uint8_t> out;
  std::vector<WrittenEntry> written;
  for (const ZipEntry& entry : entries) {
    if (entry.name.empty() || entry.name.size() > kMax16 || !is_printable_ascii(entry.name)) {
      return make_error("zip start_file: the entry name " + quoted_name(entry.name) +
                        " is empty, too long or not printable ASCII");
    }
    if (out.size() > kMax32) {
      return make_error("zip start_file: the entry " + quoted_name(entry.name) + " would start beyond 4 GiB");
    }
    if (entry.data.size() > kMax32) {
      return make_error("zip write: the entry " + quoted_name(entry.name) + " is larger than 4 GiB");
    }
    const std::vector<uint8_t> compressed = compress::deflate_raw(entry.data);
    if (compressed.size() > kMax32) {
      return make_error("zip write: the entry " + quoted_name(entry.name) + " compresses to more than 4 GiB");
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data.data());
    const WrittenEntry record{entry.name, compress::crc32({bytes, entry.data.size()}), compressed.size(),
                              entry.data.size(), out.size()};
    put32(out, kLocalHeaderSignature);
    put_common_fields(out, record);
    put_text(out, entry.name);
    out.insert(out.end(), compressed.begin(), compressed.end());
    written.push_back(record);
  }

  if (written.size() > kMax16) return make_error("zip finish: more than 65535 entries");
  const uint64_t directory_offset = out.size();
  if (directory_offset > kMax32) return make_error("zip finish: the central directory would start beyond 4 GiB");
  for (const WrittenEntry& entry : written) {
    put32(out, kCentralHeaderSignature);
    put16(out, kVersionMadeBy);
    put_common_fields(out, entry);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, kUnixRegularFile0644);
    put32(out, entry.header_offset);
    put_text(out, entry.name);
  }
  const uint64_t directory_size = out.size() - directory_offset;
  if (directory_size > kMax32) return make_error("zip finish: the central directory is larger than 4 GiB");
  put32(out, kEndOfDirectorySignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, written.size());
  put16(out, written.size());
  put32(out, directory_size);
  put32(out, directory_offset);
  put16(out, 0);  // archive comment length
  return out;
}

}  // namespace quorvel::zip
