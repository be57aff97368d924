// Tests of the standard 14 fonts' widths: the generated table, and the widths a simple font without /Widths
// gets from the standard font it names, through its encoding.
#include "pdf/standard_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/text_font.h"

namespace quorvel::pdf_ocr {
namespace {

TEST(StandardFonts, GlyphWidthsByFontAndGlyphName) {
  struct Case {
    std::string_view font;
    std::string_view glyph;
    std::optional<uint16_t> width;
  };
  const Case cases[] = {
      {"Helvetica", "W", 944},
      {"Helvetica", "i", 222},
      {"Helvetica", "quotesingle", 191},
      {"Helvetica", "Euro", 556},  // a glyph outside the built-in encoding
      {"Helvetica-Bold", "i", 278},
      {"Helvetica-Oblique", "m", 833},
      {"Helvetica-BoldOblique", "A", 722},
      {"Times-Roman", "i", 278},
      {"Times-Roman", "space", 250},
      {"Times-Bold", "W", 1000},
      {"Times-Italic", "W", 833},
      {"Times-BoldItalic", "A", 667},
      {"Courier", "W", 600},
      {"Courier-Bold", "i", 600},
      {"Courier-Oblique", "Euro", 600},
      {"Courier-BoldOblique", "g23", 600},  // every glyph of a fixed-pitch font, named or not
      {"Symbol", "alpha", 631},
      {"Symbol", "A", std::nullopt},  // Symbol has Alpha, not the Latin letter
      {"ZapfDingbats", "a1", 974},
      {"Helvetica", "a1", std::nullopt},
      {"Helvetica", "g23", std::nullopt},
      {"Helvetica", ".notdef", std::nullopt},
      {"Helvetica", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const StandardFont* font = find_standard_font(c.font);
    ASSERT_NE(font, nullptr) << c.font;
    EXPECT_EQ(standard_glyph_width(*font, c.glyph), c.width) << c.font << " " << c.glyph;
  }
}

TEST(StandardFonts, OnlyTheFourteenNamesExactly) {
  EXPECT_EQ(standard_fonts().size(), 14u);
  for (const StandardFont& font : standard_fonts()) {
    const StandardFont* found = find_standard_font(font.name);
    EXPECT_EQ(found, &font) << font.name;
    // A proportional font's tables cover every glyph name and every code.
    if (font.fixed_width == 0) {
      EXPECT_EQ(font.widths.size(), standard_glyph_names().size()) << font.name;
      EXPECT_EQ(font.encoding.size(), 256u) << font.name;
    }
  }
  EXPECT_TRUE(std::is_sorted(standard_glyph_names().begin(), standard_glyph_names().end()));
  for (const std::string_view name :
       {"Arial", "helvetica", "Helvetica,Bold", "ABCDEF+Helvetica", "Times", "TimesNewRoman", "Helvetica-Narrow", ""}) {
    EXPECT_EQ(find_standard_font(name), nullptr) << name;
  }
}

// The width of each code goes through the font's encoding: its /Encoding and /Differences, or the standard
// font's built-in encoding where it names none.
TEST(StandardFonts, CodeWidthsFollowTheEncoding) {
  struct Case {
    const char* what;
    std::string base_font;
    std::optional<BaseEncoding> encoding;
    std::vector<std::pair<uint32_t, std::string>> differences;
    int code;
    std::optional<uint16_t> width;
  };
  const Case cases[] = {
      {"built-in Standard: quoteright", "Helvetica", std::nullopt, {}, 0x27, 222},
      {"built-in Standard: fi", "Helvetica", std::nullopt, {}, 0xAE, 500},
      {"built-in Standard: unused code", "Helvetica", std::nullopt, {}, 0x80, std::nullopt},
      {"WinAnsi: quotesingle", "Helvetica", BaseEncoding::win_ansi, {}, 0x27, 191},
      {"WinAnsi: Euro", "Helvetica", BaseEncoding::win_ansi, {}, 0x80, 556},
      {"WinAnsi: unused code", "Helvetica", BaseEncoding::win_ansi, {}, 0x81, std::nullopt},
      {"Differences over WinAnsi", "Times-Bold", BaseEncoding::win_ansi, {{0x41, "W"}}, 0x41, 1000},
      {"Differences over the built-in", "Helvetica", std::nullopt, {{0x80, "Euro"}}, 0x80, 556},
      {"a name the font lacks", "Helvetica", std::nullopt, {{0x41, "g23"}}, 0x41, std::nullopt},
      {"Symbol's own encoding", "Symbol", std::nullopt, {}, 0x61, 631},
      {"Symbol through Differences", "Symbol", std::nullopt, {{0x61, "beta"}}, 0x61, 549},
      {"ZapfDingbats's own encoding", "ZapfDingbats", std::nullopt, {}, 0x21, 974},
      {"Courier, any code", "Courier", BaseEncoding::win_ansi, {}, 0x81, 600},
  };
  for (const Case& c : cases) {
    FontSource source;
    source.base_font = c.base_font;
    source.base_encoding = c.encoding;
    source.differences = c.differences;
    const std::optional<StandardCodeWidths> widths = standard_code_widths(source);
    ASSERT_TRUE(widths.has_value()) << c.what;
    EXPECT_EQ((*widths)[static_cast<size_t>(c.code)], c.width) << c.what;
  }

  FontSource other;
  other.base_font = "Arial";
  EXPECT_FALSE(standard_code_widths(other).has_value());
  FontSource type3;
  type3.kind = FontSource::Kind::type3;
  type3.base_font = "Helvetica";
  EXPECT_FALSE(standard_code_widths(type3).has_value());
}

// The advances of the glyphs of `bytes`, to a millionth of an em (widths are thousandths times 0.001).
std::vector<double> advances(const FontSource& source, std::string_view bytes) {
  const TextFont font = make_text_font(source);
  std::string text;
  std::vector<ShownGlyph> glyphs;
  decode_shown(&font, bytes, text, glyphs);
  std::vector<double> out;
  for (const ShownGlyph& glyph : glyphs) out.push_back(std::round(glyph.advance * 1e6) / 1e6);
  return out;
}

// A simple font that names a standard font moves by its glyphs' widths; a code it has no glyph for keeps the
// estimate, and a font's own /Widths come first.
TEST(StandardFonts, SimpleFontsWithoutWidthsMoveByTheStandardWidths) {
  FontSource helvetica;
  helvetica.base_font = "Helvetica";
  helvetica.base_encoding = BaseEncoding::win_ansi;
  EXPECT_TRUE(make_text_font(helvetica).has_widths);
  EXPECT_EQ(advances(helvetica, "Wi \x80\x81"), (std::vector<double>{0.944, 0.222, 0.278, 0.556, 0.52}));

  FontSource stated = helvetica;
  stated.first_char = 65;
  stated.widths = {500};
  EXPECT_EQ(advances(stated, "AB"), (std::vector<double>{0.5, 0}));

  FontSource arial = helvetica;
  arial.base_font = "Arial";
  EXPECT_FALSE(make_text_font(arial).has_widths);
  EXPECT_EQ(advances(arial, "Wi"), (std::vector<double>{0.52, 0.52}));
}

}  // namespace
}  // namespace quorvel::pdf_ocr
