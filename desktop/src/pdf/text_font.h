// A font as text reading needs it: how the bytes of a shown string split into codes, the text of each code and
// how far each code moves the text position. Built once per font of a document, then shared read-only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/char_map.h"
#include "pdf/glyph_names.h"

namespace quorvel::pdf_ocr {

// What a document says about one font, gathered by the PDF reader's adapter.
struct FontSource {
  enum class Kind : uint8_t { simple, type3, composite };
  Kind kind = Kind::simple;
  std::string base_font;  // without the "/"
  std::string to_unicode;  // the ToUnicode CMap program; empty when the font has none
  // The ToUnicode map as the document read it, shared between the fonts that name the same stream: when set,
  // `to_unicode` is not read. It must reach the codes the font can show (highest_code).
  std::shared_ptr<const CharMap> to_unicode_map;

  // Simple fonts. No base encoding means none is named: the font's built-in one, counted as Standard.
  std::optional<BaseEncoding> base_encoding;
  std::vector<std::pair<uint32_t, std::string>> differences;  // code, glyph name
  std::optional<uint32_t> first_char;
  std::vector<std::optional<double>> widths;  // /Widths, in glyph units
  double missing_width = 0;
  double glyph_scale = 0.001;  // glyph units to text space: 1/1000, or a Type 3 font's FontMatrix

  // Composite (Type 0) fonts.
  std::string encoding_name;     // "Identity-H" and the other predefined CMaps, without the "/"
  std::string encoding_program;  // an embedded CMap given as /Encoding
  struct CidWidths {
    uint32_t first = 0;
    std::vector<double> widths;  // one each from `first` on, or ...
    uint32_t last = 0;           // ... when `widths` holds one width: the same for first..last
    bool same = false;
  };
  std::vector<CidWidths> cid_widths;  // /W of the descendant font
  double default_width = 1000;       // /DW
  double vertical_advance = -1000;   // /DW2's second number, for vertical writing
};

// One code of a shown string.
struct ShownGlyph {
  double advance = 0;       // in text space per unit of font size (downward for vertical fonts)
  bool word_space = false;  // the single-byte code 32, which word spacing applies to
  bool blank = true;        // its text is empty or white space
};

struct TextFont {
  bool composite = false;
  bool vertical = false;
  // The font states its glyphs' widths, or names a standard font whose widths are known (otherwise each
  // character counts as 0.52 of the font size).
  bool has_widths = false;

  std::array<std::string, 256> simple_texts;
  std::array<double, 256> simple_advances{};

  size_t code_bytes = 2;   // composite: bytes per code when `encoding` has no code space ranges
  CharMap encoding;        // composite: an embedded encoding's code space and character identifiers
  bool codes_are_unicode = false;  // composite: a predefined UCS-2 or UTF-16 encoding
  std::shared_ptr<const CharMap> to_unicode;  // composite: texts of codes (set for every composite font)
  std::unordered_map<uint32_t, double> cid_advances;
  double default_advance = 1;
};

// The character count estimate of an advance, for a font without widths and for text without a font.
inline constexpr double kEstimatedAdvancePerCharacter = 0.52;

[[nodiscard]] TextFont make_text_font(const FontSource& source);

// The highest code a font of `source` can show, which is all of its ToUnicode map that needs keeping: 0xFF for
// a simple font; for a composite font, the largest code as long as its encoding's longest codes (two bytes for
// a named encoding, four when the codes follow the ToUnicode map's own code space).
[[nodiscard]] uint32_t highest_code(const FontSource& source);

// The memory a font holds of its own, beside a ToUnicode map it shares.
[[nodiscard]] uint64_t font_kept_bytes(const TextFont& font);

// How far the decoded text of a show may grow: decoding asks before the text passes `limit_` bytes, and stops
// when `widen` refuses, so that the memory the text takes is charged before it is taken.
class TextAllowance {
 public:
  virtual ~TextAllowance() = default;
  [[nodiscard]] bool allows(size_t size) { return size <= limit_ || widen(size); }

 protected:
  // Raises limit_ to at least `size`; false when the text may not grow that far.
  virtual bool widen(size_t size) = 0;
  size_t limit_ = 0;
};

// Appends the text of `bytes` shown with `font` to `text` and one glyph per code to `glyphs`. Without a font,
// the bytes are UTF-16BE after an FE FF mark (at least 4 bytes), else one Latin-1 character each. A code without
// text gives U+FFFD; control characters never come out: tab, line feed, form feed and carriage return become
// spaces, the others U+FFFD. The ligatures U+FB00 to U+FB06 come out as their letters. False, with the codes
// before it decoded, when `allowance` refused the text of a code.
[[nodiscard]] bool decode_shown(const TextFont* font, std::string_view bytes, std::string& text,
                                std::vector<ShownGlyph>& glyphs, TextAllowance& allowance);
// The same without bound.
void decode_shown(const TextFont* font, std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs);

// The fonts of a resource dictionary by their resource names (without the "/").
using FontTable = std::vector<std::pair<std::string, std::shared_ptr<const TextFont>>>;

}  // namespace quorvel::pdf_ocr
