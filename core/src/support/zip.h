// A ZIP archive written into memory: deflated entries with a fixed date and Unix mode, for the XLSX package.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::zip {

// One file of the archive; both views must outlive the call that writes the archive.
struct ZipEntry {
  std::string_view name;  // printable ASCII, "/" between folders
  std::string_view data;  // the bytes of the file
};

// The archive with the entries in the given order. Every entry is deflated (method 8), dated 1980-01-01
// 00:00:00, marked as made on Unix with mode 100644, and has no extra field and no comment; the archive has no
// comment, so the same entries always give the same bytes. Fails, naming the step ("zip start_file",
// "zip write", "zip finish"), on a name that is empty, too long or not printable ASCII, and on sizes, offsets
// or entry counts beyond what a ZIP archive without the ZIP64 extension can hold.
[[nodiscard]] Result<std::vector<uint8_t>> write_archive(std::span<const ZipEntry> entries);

}  // namespace quorvel::zip
