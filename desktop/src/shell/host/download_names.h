// Where a download from the page goes: which addresses may download at all, the file name, and a fresh file in
// the download folder that never replaces one already there.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace quorvel::shell {

// Only what the page makes itself is saved: blob: and data: addresses.
[[nodiscard]] bool download_allowed(std::string_view uri);

// The suggested name made safe as one file name: its last path part, control characters dropped,
// blanks and dots at either end removed, "download"
// when nothing usable remains, cut to at most 200 bytes at a character boundary (keeping its extension).
[[nodiscard]] std::string download_file_name(std::string_view suggested);

// Why a download could not be saved in `directory`, for the user: "Cannot save the download in {directory}: {reason}".
[[nodiscard]] std::string download_failure_text(const std::string& directory, std::string_view reason);

// Creates a new empty file `directory`/`file_name`, or "stem (1).ext", "stem (2).ext", ... when that name is
// taken, and gives its path. The name is claimed atomically, so two downloads never share a file. The error
// names the directory and the system's reason.
[[nodiscard]] Result<std::string> reserve_download_path(const std::string& directory, std::string_view file_name);

}  // namespace quorvel::shell
