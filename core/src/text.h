// Locale-free text helpers: UTF-8 decoding, Unicode white space, ASCII case folding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::text {

// One decoded code point and the number of bytes it took; invalid bytes decode as U+FFFD of length 1.
struct Decoded {
  char32_t code_point;
  size_t length;
};
Decoded decode_utf8(std::string_view text, size_t offset);
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property (tab, line feed, no-break space, the U+2000 spaces, ideographic space, ...).
bool is_unicode_whitespace(char32_t code_point);

// Removes Unicode white space from both ends (or one end).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Lower-/upper-cases ASCII letters only; every other byte stays where it is.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool is_ascii_digit(char c);
bool is_ascii_alpha(char c);
bool all_ascii_digits(std::string_view text);  // false for the empty text

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace quorvel::text
