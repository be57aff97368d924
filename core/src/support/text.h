// Locale-free text helpers: UTF-8 decoding, Unicode white space, ASCII case folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::text {

// One decoded code point and the number of bytes it took; invalid bytes decode as U+FFFD of length 1.
struct Decoded {
  char32_t code_point;
  size_t length;
};
// The sequence that starts with a byte of 0x80 or above.
Decoded decode_utf8_multibyte(std::string_view text, size_t offset);
// Statement text is mostly ASCII, so that byte is decoded here, where the callers' loops can see it.
inline Decoded decode_utf8(std::string_view text, size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  if (lead < 0x80) return {lead, 1};
  return decode_utf8_multibyte(text, offset);
}
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property (tab, line feed, no-break space, the U+2000 spaces, ideographic space, ...).
inline bool is_unicode_whitespace(char32_t cp) {
  if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Removes Unicode white space from both ends (or one end).
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// Most texts start and end with a printable ASCII byte and come back whole without a decode.
inline std::string_view trim(std::string_view text) {
  if (!text.empty()) {
    const auto first = static_cast<unsigned char>(text.front());
    const auto last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !is_unicode_whitespace(first) && !is_unicode_whitespace(last)) return text;
  }
  return trim_end(trim_start(text));
}

// Lower-/upper-cases ASCII letters only; every other byte stays where it is.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
constexpr char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool all_ascii_digits(std::string_view text);  // false for the empty text
// text == lower_keyword as if the text had gone through ascii_lower first, without the copy.
bool equals_ascii_lower(std::string_view text, std::string_view lower_keyword);

// text.starts_with(prefix), settled by the first byte on most texts before any library call.
inline bool starts_with_quick(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return true;
  return !text.empty() && text.front() == prefix.front() && text.starts_with(prefix);
}

// Which of 64 byte classes (a byte's low six bits) a text holds. A keyword holding a class its text lacks cannot
// occur in it, which settles most keyword searches on a line without scanning the line.
constexpr uint64_t byte_classes(std::string_view text) {
  uint64_t classes = 0;
  for (char c : text) classes |= uint64_t{1} << (static_cast<unsigned char>(c) & 63);
  return classes;
}

// A keyword with its byte classes, worked out when the program is compiled.
struct Keyword {
  std::string_view text;
  uint64_t classes = 0;
  consteval Keyword(const char* literal) : text(literal), classes(byte_classes(text)) {}
};

// An ASCII-lower text with its byte classes, worked out once for all the keywords tested on it.
struct ClassedText {
  std::string_view text;
  uint64_t classes = 0;
};

// ascii_lower of the text into a buffer the caller reuses, with the classes of the result.
ClassedText lower_classed(std::string_view text, std::string& buffer);
// Only the classes lower_classed would give, for ruling keywords out before any copy is made.
uint64_t lower_byte_classes(std::string_view text);

// False when the keyword cannot occur in the text; true says only that it may.
inline bool may_contain(const ClassedText& text, const Keyword& keyword) {
  return (keyword.classes & ~text.classes) == 0;
}

// An ASCII-lower copy for a few keyword searches, kept on the stack when the text is short.
class AsciiLowerCopy {
 public:
  explicit AsciiLowerCopy(std::string_view text);
  AsciiLowerCopy(const AsciiLowerCopy&) = delete;
  AsciiLowerCopy& operator=(const AsciiLowerCopy&) = delete;
  std::string_view view() const { return view_; }
  ClassedText classed() const { return ClassedText{view_, classes_}; }

 private:
  char inline_[128];
  std::string heap_;
  std::string_view view_;
  uint64_t classes_ = 0;
};

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace quorvel::text
