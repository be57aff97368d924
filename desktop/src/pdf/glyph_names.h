// Glyph names of simple fonts as text, and the base encodings that give a name to each single-byte code.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::pdf_ocr {

// The encodings a simple font names or starts its /Differences from. A font that names none counts as
// `standard`, the built-in encoding of the Latin text fonts.
enum class BaseEncoding : unsigned char { standard, win_ansi, mac_roman };

// The glyph name of every code in `encoding`; an empty name where the encoding leaves the code unused.
[[nodiscard]] const std::array<std::string_view, 256>& base_encoding_names(BaseEncoding encoding);

// No real glyph name is longer; a longer one ("uni" and thousands of groups) would make one code a page of text.
inline constexpr size_t kMaxGlyphNameBytes = 127;

// The text a glyph name stands for, as UTF-8: the Latin names, "uniXXXX" (one or more groups of four
// hexadecimal digits) and "uXXXX" to "uXXXXXX" names, ligatures written out as their letters ("ffi" gives
// "ffi"), names joined by "_" as their parts' texts joined, and a ".suffix" dropped. Nullopt for a name that
// says nothing about its text ("g23", ".notdef") and for one longer than kMaxGlyphNameBytes.
[[nodiscard]] std::optional<std::string> glyph_name_text(std::string_view name);

}  // namespace quorvel::pdf_ocr
