// Base64 with the standard alphabet and "=" padding, read strictly: one canonical text per byte string.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace quorvel::base64 {

// A+/ alphabet, "=" padding to a multiple of four characters, no line breaks.
[[nodiscard]] std::string encode(std::string_view bytes);

// Accepts exactly what encode writes: the standard alphabet, a length that is a multiple of four, "=" only as
// the last one or two characters, and no bits set in the last character beyond the final byte. White space,
// line breaks, the URL alphabet ("-", "_") and missing padding are refused. The error says what is wrong and
// where (offsets count bytes from 0), for example "invalid character '\n' at offset 76".
[[nodiscard]] Result<std::string> decode(std::string_view text);

}  // namespace quorvel::base64
