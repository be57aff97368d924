// The standard 14 fonts' glyph widths, for simple fonts that name one of them and give no /Widths: readers
// are expected to know those fonts' metrics, and producers rely on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pdf/text_font.h"

namespace quorvel::pdf_ocr {

inline constexpr uint16_t kNoStandardGlyph = 0xFFFF;

// One standard font. Widths are in thousandths of an em.
struct StandardFont {
  std::string_view name;     // as a font dictionary's /BaseFont gives it, without the "/"
  uint16_t fixed_width = 0;  // every glyph is this wide (Courier); 0 for a proportional font
  // A proportional font: the width of each name of standard_glyph_names(), kNoStandardGlyph where it has none.
  std::span<const uint16_t> widths;
  // A proportional font: its built-in encoding, the index in standard_glyph_names() of each code's glyph.
  std::span<const uint16_t> encoding;
};

// The generated tables (standard_font_widths.cpp): the glyph names in byte order, the fonts in name order.
[[nodiscard]] std::span<const std::string_view> standard_glyph_names();
[[nodiscard]] std::span<const StandardFont> standard_fonts();

// The standard font of exactly that name; nothing for any other name, however close.
[[nodiscard]] const StandardFont* find_standard_font(std::string_view base_font);

// The width of the glyph of that name in `font`; nothing when the font has no such glyph.
[[nodiscard]] std::optional<uint16_t> standard_glyph_width(const StandardFont& font, std::string_view glyph_name);

// The width of each code of a simple font that names a standard font and gives no widths of its own: the
// glyph its encoding names for the code (the standard font's built-in encoding where it names none), and
// nothing for a code whose glyph the font lacks. Nothing at all for any other font.
using StandardCodeWidths = std::array<std::optional<uint16_t>, 256>;
[[nodiscard]] std::optional<StandardCodeWidths> standard_code_widths(const FontSource& source);

}  // namespace quorvel::pdf_ocr
