// Looking up the standard 14 fonts' widths by font name, glyph name and code.
#include "pdf/standard_fonts.h"

#include <algorithm>

#include "pdf/glyph_names.h"

namespace quorvel::pdf_ocr {

const StandardFont* find_standard_font(std::string_view base_font) {
  const std::span<const StandardFont> fonts = standard_fonts();
  // The table must stay sorted by the same < as this comparison; lower_bound lands on the first
  // name not below `base_font`, so only an equal name counts as found.
  const auto found = std::lower_bound(fonts.begin(), fonts.end(), base_font,
                                      [](const StandardFont& font, std::string_view name) { return font.name < name; });
  return found != fonts.end() && found->name == base_font ? &*found : nullptr;
}

std::optional<uint16_t> standard_glyph_width(const StandardFont& font, std::string_view glyph_name) {
  // A fixed-pitch font gives its one width for any name, even one in no glyph list.
  if (font.fixed_width != 0) return font.fixed_width;
  const std::span<const std::string_view> names = standard_glyph_names();
  const auto found = std::lower_bound(names.begin(), names.end(), glyph_name);
  if (found == names.end() || *found != glyph_name) return std::nullopt;
  // A name's index in the sorted name list is also its slot in the font's widths.
  const uint16_t width = font.widths[static_cast<size_t>(found - names.begin())];
  if (width == kNoStandardGlyph) return std::nullopt;
  return width;
}

std::optional<StandardCodeWidths> standard_code_widths(const FontSource& source) {
  if (source.kind != FontSource::Kind::simple) return std::nullopt;
  const StandardFont* font = find_standard_font(source.base_font);
  if (font == nullptr) return std::nullopt;
  StandardCodeWidths widths;
  if (font->fixed_width != 0) {
    widths.fill(font->fixed_width);
    return widths;
  }
  // A glyph index of the built-in encoding, or a name (of a named encoding or /Differences) for each code.
  std::array<std::string_view, 256> names{};
  if (source.base_encoding) names = base_encoding_names(*source.base_encoding);
  // Differences override the named encoding; codes of 256 or more lie outside a simple font and
  // are dropped.
  for (const auto& [code, name] : source.differences) {
    if (code < 256) names[code] = name;
  }
  const std::span<const std::string_view> glyph_names = standard_glyph_names();
  for (size_t code = 0; code < 256; ++code) {
    // The built-in encoding fills in only when no encoding is named, and only for codes
    // /Differences left unnamed; a named encoding's empty codes stay without a width.
    if (!source.base_encoding && names[code].empty()) {
      const uint16_t glyph = font->encoding[code];
      if (glyph != kNoStandardGlyph) names[code] = glyph_names[glyph];
    }
    if (!names[code].empty()) widths[code] = standard_glyph_width(*font, names[code]);
  }
  return widths;
}

}  // namespace quorvel::pdf_ocr
