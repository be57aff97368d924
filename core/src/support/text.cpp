// Locale-free text helpers.
#include "support/text.h"

#include <array>

namespace quorvel::text {

// The lead byte alone fixes the sequence length, the payload bits it adds and the smallest value
// that length may encode. C0, C1 and F5 to FF, and continuation bytes 80 to BF, fall through to
// kInvalid. Example: E2 82 AC starts with 2 from E2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C
// = 0x20AC.
Decoded decode_utf8_multibyte(std::string_view text, size_t offset) {
  constexpr Decoded kInvalid{0xFFFD, 1};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(offset);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  // A sequence cut off by the end of the text is invalid with length 1, so callers step over one
  // byte and look at the next.
  if (offset + length > text.size()) return kInvalid;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(offset + i);
    if ((next & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms such as E0 80 80 for U+0000. F4 90 80 80 passes the lead
  // check but gives 0x110000 and is rejected here, as are surrogate halves.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalid;
  return {value, length};
}

// The byte-length thresholds match the decoder's minimums, so a decoded code point round-trips to
// the same bytes. Example: 0xFFFD gives EF, BF, BD.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Invalid bytes decode as U+FFFD, which is not white space, so trimming stops at them.
std::string_view trim_start(std::string_view text) {
  size_t offset = 0;
  while (offset < text.size()) {
    const Decoded d = decode_utf8(text, offset);
    if (!is_unicode_whitespace(d.code_point)) break;
    offset += d.length;
  }
  return text.substr(offset);
}

namespace {
// Byte length of the white-space character that ends the text, or 0.
size_t trailing_whitespace_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto last = static_cast<unsigned char>(text.back());
  if (last < 0x80) return is_unicode_whitespace(last) ? 1 : 0;
  // A UTF-8 character is at most four bytes long, so its lead byte is within four bytes of the
  // end.
  const size_t max_back = text.size() < 4 ? text.size() : 4;
  for (size_t back = 1; back <= max_back; ++back) {
    const size_t start = text.size() - back;
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    if ((lead & 0xC0) == 0x80) continue;  // continuation byte: look further back
    const Decoded d = decode_utf8(text, start);
    // If the lead decodes to a length other than its distance from the end, the tail is malformed
    // and counts as no white space. Example: a text ending E3 80 80 decodes from back = 3 as
    // U+3000, so 3 is returned.
    if (d.length == back && is_unicode_whitespace(d.code_point)) return back;
    return 0;
  }
  return 0;
}
}  // namespace

// Each pass strips one whole character, so several trailing spaces of different byte lengths all
// go.
std::string_view trim_end(std::string_view text) {
  while (size_t n = trailing_whitespace_length(text)) text.remove_suffix(n);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// For every byte: its ASCII-lower form, and the class that form falls in. Tables keep the per-byte work to
// two loads, which matters because every line and span goes through here.
struct LowerTables {
  std::array<char, 256> lower{};
  std::array<uint64_t, 256> lower_class{};
};

constexpr LowerTables make_lower_tables() {
  LowerTables tables;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char lower = ascii_lower_char(static_cast<char>(byte));
    tables.lower[byte] = lower;
    // The bit index is taken from the lowered byte, as byte_classes would see it after
    // ascii_lower, so 'A' and 'a' both set bit 33. '!' (0x21) also sets bit 33, which is why a
    // class match only means "may contain".
    tables.lower_class[byte] = uint64_t{1} << (static_cast<unsigned char>(lower) & 63);
  }
  return tables;
}

constexpr LowerTables kLowerTables = make_lower_tables();

// lower_classed into `out`, which holds at least text.size() bytes.
ClassedText lower_classed_into(std::string_view text, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  uint64_t classes = 0;
  for (size_t i = 0; i < size; ++i) {
    out[i] = kLowerTables.lower[in[i]];
    classes |= kLowerTables.lower_class[in[i]];
  }
  return ClassedText{std::string_view(out, size), classes};
}

}  // namespace

ClassedText lower_classed(std::string_view text, std::string& buffer) {
  // The returned view points into buffer and is valid only until the buffer is next changed.
  buffer.resize(text.size());
  return lower_classed_into(text, buffer.data());
}

uint64_t lower_byte_classes(std::string_view text) {
  uint64_t classes = 0;
  // Reads the same table as lower_classed_into but writes nothing.
  for (char c : text) classes |= kLowerTables.lower_class[static_cast<unsigned char>(c)];
  return classes;
}

// Texts of up to 128 bytes are lowered into inline_ and longer ones into heap_. view_ points into
// the object's own storage, which is why copying is deleted.
AsciiLowerCopy::AsciiLowerCopy(std::string_view text) {
  char* out = inline_;
  if (text.size() > sizeof inline_) {
    heap_.resize(text.size());
    out = heap_.data();
  }
  const ClassedText lower = lower_classed_into(text, out);
  view_ = lower.text;
  classes_ = lower.classes;
}

// lower_keyword must already be lower case. An upper-case letter in it can never match, because
// the text side is always lowered.
bool equals_ascii_lower(std::string_view text, std::string_view lower_keyword) {
  if (text.size() != lower_keyword.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower_char(text[i]) != lower_keyword[i]) return false;
  }
  return true;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool all_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t offset = 0;
  while (offset < bytes.size()) {
    const Decoded d = decode_utf8(bytes, offset);
    // Only a one-byte U+FFFD from a byte of 0x80 or above marks invalid input. A real EF BF BD
    // decodes with length 3 and is copied as it is. Example: a lone FF becomes the three bytes EF
    // BF BD.
    if (d.code_point == 0xFFFD && d.length == 1 && static_cast<unsigned char>(bytes[offset]) >= 0x80) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(bytes.substr(offset, d.length));
    }
    offset += d.length;
  }
  return out;
}

}  // namespace quorvel::text
