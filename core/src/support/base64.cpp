// Base64 encoding and strict decoding.
#include "support/base64.h"

#include <array>
#include <cstdint>

namespace quorvel::base64 {
namespace {

// The position of each character in this string is the 6-bit value it encodes, so encoding indexes
// it directly with a value from 0 to 63.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> make_values() {
  std::array<uint8_t, 256> values{};
  for (uint8_t& value : values) value = kNotInAlphabet;
  // Each of the 256 byte values starts as kNotInAlphabet and only the 64 alphabet characters get
  // their index; '=' stays unmapped, so decode must handle it before looking it up here.
  for (size_t i = 0; i < kAlphabet.size(); ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return values;
}
constexpr std::array<uint8_t, 256> kValues = make_values();

// The character as a reader can see it in a message: printable ASCII quoted, anything else as its byte value.
std::string describe_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  switch (byte) {
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    default:
      break;
  }
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  // Example: byte 200 is 0xC8, so the high nibble 12 gives 'C' and the low nibble 8 gives '8',
  // making "byte 0xC8".
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

Error error_at(std::string_view what, size_t offset) {
  return Error{std::string(what) + " at offset " + std::to_string(offset)};
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Each started group of three bytes becomes four characters: 5 bytes reserve (5 + 2) / 3 * 4 =
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Three bytes are packed big-endian into 24 bits, then split into four 6-bit indexes from the
  // top.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = (uint32_t{static_cast<unsigned char>(bytes[i])} << 16) |
                           (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                           uint32_t{static_cast<unsigned char>(bytes[i + 2])};
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(kAlphabet[(group >> 6) & 63]);
    out.push_back(kAlphabet[group & 63]);
  }
  // A tail of one byte gives two characters plus "==", and a tail of two bytes gives three
  // characters plus "=".
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  uint32_t group = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
  if (rest == 2) group |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
  out.push_back(kAlphabet[(group >> 18) & 63]);
  out.push_back(kAlphabet[(group >> 12) & 63]);
  out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
  out.push_back('=');
  return out;
}

Result<std::string> decode(std::string_view text) {
  // Characters are checked before the length, so that a line break is reported as such even when it also
  // spoils the length.
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      const size_t from_end = text.size() - i;
      // '=' may sit only in the last two places, and second from the end only if the last is also
      // '='; so "QQ=A" fails at offset 2.
      if (from_end > 2 || (from_end == 2 && text.back() != '=')) return error_at("padding '=' before the end", i);
      // Only the first '=' sets the count, so "QQ==" keeps 2 rather than being reset to 1 by the
      // final '='.
      if (padding == 0) padding = from_end;
      continue;
    }
    if (kValues[static_cast<unsigned char>(c)] == kNotInAlphabet) {
      return error_at("invalid character " + describe_character(c), i);
    }
  }
  if (text.size() % 4 != 0) {
    return Error{"length " + std::to_string(text.size()) + " is not a multiple of four (missing '=' padding?)"};
  }
  // Empty text passes both checks and decodes to an empty string.
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const size_t data_characters = last ? 4 - padding : 4;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding positions add zero bits, so the missing bytes read as zeros that are never pushed.
      const uint8_t value = k < data_characters ? kValues[static_cast<unsigned char>(text[i + k])] : 0;
      group = (group << 6) | value;
    }
    out.push_back(static_cast<char>((group >> 16) & 0xFF));
    if (data_characters >= 3) out.push_back(static_cast<char>((group >> 8) & 0xFF));
    if (data_characters == 4) out.push_back(static_cast<char>(group & 0xFF));
    // "QR==" carries bits in its last character that no byte holds; refusing them keeps one text per input.
    const uint32_t stray_mask = data_characters == 2 ? 0xFFFF : data_characters == 3 ? 0xFF : 0;
    // The offset names the last data character, so "QR==" is reported at offset 1.
    if ((group & stray_mask) != 0) return error_at("stray bits in the last character", i + data_characters - 1);
  }
  return out;
}

}  // namespace quorvel::base64
