// The three file-dialog commands: the requests they make and how the chosen path is answered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/dialog_request.h"

namespace quorvel::commands {

// pick_pdf_file: open one file, "Select Local Bank Statement PDF", filter "PDF Bank Statement" over "pdf".
[[nodiscard]] DialogRequest pdf_file_request();
// pick_directory: one folder; the title when given (the empty text included), else the platform's.
[[nodiscard]] DialogRequest directory_request(std::optional<std::string> title);
// pick_save_path: save one file, "Save Reconciled Accounting Export", the default name unchanged, one filter
// "{EXT} File" over the extension with its leading dots removed (the name upper-cased by the Unicode rules, the
// extension in its own case).
[[nodiscard]] DialogRequest save_path_request(std::string default_filename, std::string_view extension);

// The answer of a dialog command: the path as a JSON string (its bytes read as UTF-8, invalid sequences as
// U+FFFD), or null when the user cancelled.
[[nodiscard]] std::string dialog_answer_json(const std::optional<std::string>& chosen_path);

// Upper case by the Unicode rules (ASCII letters independently of the locale; "ß" becomes "SS").
[[nodiscard]] std::string unicode_upper(std::string_view text);

}  // namespace quorvel::commands
