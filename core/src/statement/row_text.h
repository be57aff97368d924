// Small readers of row and description texts: total lines, check numbers, references, payees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/text.h"

namespace quorvel::profiles {

// Expects the trimmed, ASCII-lower-cased line text.
[[nodiscard]] bool is_total_or_summary_line(std::string_view lower_text);
[[nodiscard]] std::optional<std::string> extract_check_number(std::string_view text);
[[nodiscard]] std::optional<std::string> extract_reference(std::string_view text);
// The same two, given the text's ASCII-lower-cased copy as well, so that one copy serves both.
[[nodiscard]] std::optional<std::string> extract_check_number(std::string_view text, const text::ClassedText& lower);
[[nodiscard]] std::optional<std::string> extract_reference(std::string_view text, const text::ClassedText& lower);
// A slice of `description`: the row copies it once, into its own field.
[[nodiscard]] std::string_view payee_from_description(std::string_view description);

}  // namespace quorvel::profiles
