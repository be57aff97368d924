// Fonts made ready for reading text: a simple font's 256 codes decoded once, a composite font's maps kept.
#include "pdf/text_font.h"

#include <algorithm>

#include "pdf/standard_fonts.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kMaxCidWidths = size_t{1} << 18;

bool is_control(char32_t code_point) {
  // C0 controls, DEL and the C1 controls 0x80 to 0x9F.
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// The Latin ligatures U+FB00 to U+FB06 as the letters they join, as glyph names of ligatures are read.
constexpr std::string_view kLigatureLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};

bool is_ligature(char32_t code_point) { return code_point >= 0xFB00 && code_point <= 0xFB06; }

void append_printable(std::string& out, char32_t code_point);

// `text` with its control characters replaced (the white-space ones by a space, the rest by U+FFFD) and its
// ligatures written out.
void append_printable(std::string& out, std::string_view text) {
  for (size_t offset = 0; offset < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[offset]);
    // Printable ASCII is copied byte by byte; anything else is decoded as UTF-8, and a printable
    // code point keeps its bytes as they were written.
    if (lead >= 0x20 && lead < 0x7F) {
      out.push_back(static_cast<char>(lead));
      ++offset;
      continue;
    }
    const text::Decoded decoded = text::decode_utf8(text, offset);
    const char32_t code_point = decoded.code_point;
    if (is_ligature(code_point)) {
      out += kLigatureLetters[code_point - 0xFB00];
    } else if (!is_control(code_point)) {
      out.append(text.substr(offset, decoded.length));
    } else if (code_point == '\t' || code_point == '\n' || code_point == '\f' || code_point == '\r') {
      out.push_back(' ');
    } else {
      text::append_utf8(out, kReplacement);
    }
    offset += decoded.length;
  }
}

void append_printable(std::string& out, char32_t code_point) {
  // A code point past Unicode's range or a surrogate cannot be written as UTF-8, so it becomes
  // U+FFFD first.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = kReplacement;
  if (is_ligature(code_point)) {
    out += kLigatureLetters[code_point - 0xFB00];
  } else if (!is_control(code_point)) {
    text::append_utf8(out, code_point);
  } else if (code_point == '\t' || code_point == '\n' || code_point == '\f' || code_point == '\r') {
    out.push_back(' ');
  } else {
    text::append_utf8(out, kReplacement);
  }
}

size_t character_count(std::string_view text) {
  size_t characters = 0;
  for (size_t offset = 0; offset < text.size(); ++characters) offset += text::decode_utf8(text, offset).length;
  return characters;
}

bool is_blank(std::string_view text) { return text::trim(text).empty(); }

void push_glyph(std::vector<ShownGlyph>& glyphs, const std::string& text, size_t start, double advance,
                bool word_space) {
  const std::string_view shown = std::string_view(text).substr(start);
  // Only the text this glyph added, from `start` on, decides whether it is blank.
  glyphs.push_back({advance, word_space, is_blank(shown)});
}

// Courier's glyphs are all 600 units wide: its widths are known without being written.
bool is_fixed_pitch_standard_font(std::string_view base_font) {
  // A substring test: "Courier-Bold" and a name with a prefix before "Courier" both match.
  return base_font.find("Courier") != std::string_view::npos;
}

// The font's ToUnicode map: the one the document shares, else its program read for this font alone.
std::shared_ptr<const CharMap> to_unicode_of(const FontSource& source) {
  if (source.to_unicode_map) return source.to_unicode_map;
  CharMapReach reach;
  // A map read for one font keeps only the codes up to highest_code(): 0xFF for a simple font.
  reach.highest_code = highest_code(source);
  return std::make_shared<const CharMap>(parse_char_map(source.to_unicode, reach));
}

TextFont simple_font(const FontSource& source) {
  TextFont font;
  std::array<std::string, 256> names;
  // Text falls back to Standard when no encoding is named, while standard_code_widths below
  // follows the standard font's built-in encoding for widths.
  const auto& base = base_encoding_names(source.base_encoding.value_or(BaseEncoding::standard));
  for (size_t code = 0; code < 256; ++code) names[code] = std::string(base[code]);
  for (const auto& [code, name] : source.differences) {
    if (code < 256) names[code] = name;
  }
  const std::shared_ptr<const CharMap> to_unicode = to_unicode_of(source);
  // Each code's text is chosen in order: the ToUnicode map, then the glyph name, then U+FFFD; it
  // is built once here, so showing a code only copies it.
  for (uint32_t code = 0; code < 256; ++code) {
    std::string& decoded = font.simple_texts[code];
    if (const std::optional<std::string_view> mapped = to_unicode->text_of(code)) {
      append_printable(decoded, *mapped);
    } else if (const std::optional<std::string> named =
                   names[code].empty() ? std::nullopt : glyph_name_text(names[code])) {
      append_printable(decoded, *named);
    } else {
      text::append_utf8(decoded, kReplacement);
    }
  }
  if (source.first_char && !source.widths.empty()) {
    font.has_widths = true;
    for (uint32_t code = 0; code < 256; ++code) {
      std::optional<double> width;
      // /Widths covers codes from /FirstChar on: with first_char 32 and 95 widths, codes 32 to
      // 126; other codes and null entries take missing_width, and 500 units times 0.001 gives 0.5.
      if (code >= *source.first_char && code - *source.first_char < source.widths.size()) {
        width = source.widths[code - *source.first_char];
      }
      font.simple_advances[code] = width.value_or(source.missing_width) * source.glyph_scale;
    }
  } else if (source.kind == FontSource::Kind::simple && is_fixed_pitch_standard_font(source.base_font)) {
    // Courier's widths apply only when the font gives no /Widths; a Type 3 font never gets them,
    // nor the standard widths below.
    font.has_widths = true;
    font.simple_advances.fill(0.6);
  } else if (const std::optional<StandardCodeWidths> standard = standard_code_widths(source)) {
    // A code whose glyph the standard font lacks keeps the estimate of its text.
    font.has_widths = true;
    for (size_t code = 0; code < 256; ++code) {
      const std::optional<uint16_t> width = (*standard)[code];
      // A code whose text is "ff" (a ligature written out) but whose glyph the standard font lacks
      // gets 2 × 0.52 = 1.04.
      font.simple_advances[code] =
          width ? *width * 0.001
                : kEstimatedAdvancePerCharacter * static_cast<double>(character_count(font.simple_texts[code]));
    }
  }
  // With none of the three, has_widths stays false and decode_simple estimates each code from its
  // text.
  return font;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

TextFont composite_font(const FontSource& source) {
  TextFont font;
  font.composite = true;
  font.has_widths = true;
  font.encoding = parse_char_map(source.encoding_program);
  font.to_unicode = to_unicode_of(source);
  const std::string_view name = source.encoding_name;
  // Writing is vertical for an encoding name ending in "-V", such as "Identity-V".
  font.vertical = name.size() > 2 && name.substr(name.size() - 2) == "-V";
  // A substring test, so names such as "UniGB-UCS2-H" or "UniJIS-UTF16-V" match.
  font.codes_are_unicode = contains(name, "UCS2") || contains(name, "UTF16");
  // Without a named or embedded encoding the character map is the only word on how codes are written.
  if (font.encoding.codespace.empty() && name.empty()) font.encoding.codespace = font.to_unicode->codespace;
  // Real fonts give at most 65,536 identifiers a width; a /W that claims far more is cut short, so that a
  // small file cannot make the map take much memory or time.
  size_t room = kMaxCidWidths;
  for (const FontSource::CidWidths& run : source.cid_widths) {
    if (run.same) {
      // A run for first..last costs last - first + 1 entries; comparing last - first with `room`
      // keeps that sum from wrapping when the run spans all of uint32. A reversed or widthless run
      // is skipped.
      if (run.widths.empty() || run.last < run.first || run.last - run.first >= room) continue;
      room -= run.last - run.first + 1;
      // The loop stops by its break at `last`, so a run ending at UINT32_MAX does not wrap round
      // forever.
      for (uint32_t cid = run.first;; ++cid) {
        // A CID named by several runs takes the width of the last.
        font.cid_advances[cid] = run.widths[0] * 0.001;
        if (cid == run.last) break;
      }
      continue;
    }
    // A run too long for the room left is skipped whole, not cut; a shorter run after it may still
    // fit.
    if (run.widths.size() > room) continue;
    room -= run.widths.size();
    for (size_t k = 0; k < run.widths.size(); ++k) {
      font.cid_advances[run.first + static_cast<uint32_t>(k)] = run.widths[k] * 0.001;
    }
  }
  // Vertical fonts move by /DW2's second number (-1000 by default, so -1.0), horizontal ones by
  // /DW (1000, so 1.0).
  font.default_advance = (font.vertical ? source.vertical_advance : source.default_width) * 0.001;
  return font;
}

// The most bytes one code point takes once made printable.
constexpr size_t kMaxPrintableCodePointBytes = 4;

bool decode_without_font(std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs,
                         TextAllowance& allowance) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  if (bytes.size() >= 4 && byte(0) == 0xFE && byte(1) == 0xFF) {
    const size_t units = (bytes.size() - 2) / 2;  // an odd last byte is ignored
    const auto unit = [&](size_t k) { return (byte(2 + 2 * k) << 8) | byte(3 + 2 * k); };
    for (size_t k = 0; k < units; ++k) {
      const size_t start = text.size();
      // Each code point asks for room for its worst case of four bytes before it is appended.
      if (!allowance.allows(start + kMaxPrintableCodePointBytes)) return false;
      const uint32_t first = unit(k);
      const bool high = first >= 0xD800 && first <= 0xDBFF;
      // A high surrogate followed by a low one joins into one code point: D83D DE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600.
      if (high && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
        const uint32_t second = unit(++k);
        append_printable(text, static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
      } else {
        append_printable(text, static_cast<char32_t>(first));  // a lone surrogate becomes U+FFFD
      }
      // Without a font every code point gets the estimated advance, and none takes word spacing.
      push_glyph(glyphs, text, start, kEstimatedAdvancePerCharacter, false);
    }
    return true;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t start = text.size();
    if (!allowance.allows(start + kMaxPrintableCodePointBytes)) return false;
    // Each byte is its Latin-1 code point: 0xE9 gives "é" in two UTF-8 bytes, and 0x80 to 0x9F,
    // the C1 controls, give U+FFFD.
    append_printable(text, static_cast<char32_t>(byte(i)));
    push_glyph(glyphs, text, start, kEstimatedAdvancePerCharacter, byte(i) == 0x20);
  }
  return true;
}

bool decode_simple(const TextFont& font, std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs,
                   TextAllowance& allowance) {
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    const size_t start = text.size();
    const std::string& glyph_text = font.simple_texts[code];
    // The code's text is known in full beforehand, so the allowance is asked for exactly its size.
    if (!allowance.allows(start + glyph_text.size())) return false;
    text += glyph_text;
    const double advance = font.has_widths ? font.simple_advances[code]
                                           : kEstimatedAdvancePerCharacter * static_cast<double>(character_count(glyph_text));
    push_glyph(glyphs, text, start, advance, code == 0x20);
  }
  return true;
}

bool decode_composite(const TextFont& font, std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs,
                      TextAllowance& allowance) {
  // An encoding without character identifiers is an identity: each code is its own CID.
  const bool identity = font.encoding.cids.empty();
  for (size_t at = 0; at < bytes.size();) {
    // The length is clamped to the bytes left, so a cut-short last code is read from what remains.
    const size_t length = std::min(font.encoding.code_length(bytes, at, font.code_bytes), bytes.size() - at);
    uint32_t code = 0;
    // Codes are big-endian: bytes 01 2C give code 300.
    for (size_t i = 0; i < length; ++i) code = (code << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += length;
    const size_t start = text.size();
    if (const std::optional<std::string_view> mapped = font.to_unicode->text_of(code)) {
      // A control character comes out as three bytes (U+FFFD): the most a byte of the map's text can grow to.
      if (!allowance.allows(start + std::max(mapped->size() * 3, kMaxPrintableCodePointBytes))) return false;
      append_printable(text, *mapped);
    } else {
      if (!allowance.allows(start + kMaxPrintableCodePointBytes)) return false;
      // With a UCS-2 or UTF-16 encoding the code is taken as the code point itself; otherwise a
      // code without text gives U+FFFD.
      append_printable(text, font.codes_are_unicode ? static_cast<char32_t>(code) : kReplacement);
    }
    double advance = font.default_advance;
    // Vertical fonts ignore /W and always move by the default advance.
    if (!font.vertical) {
      const uint32_t cid = identity ? code : font.encoding.cid_of(code).value_or(0);
      if (const auto found = font.cid_advances.find(cid); found != font.cid_advances.end()) advance = found->second;
    }
    // Only a one-byte code 32 takes word spacing; a two-byte 0x0020 does not.
    push_glyph(glyphs, text, start, advance, length == 1 && code == 0x20);
  }
  return true;
}

// Text without bound, for reading that is charged elsewhere.
class Unbounded : public TextAllowance {
 public:
  // With the limit at SIZE_MAX every size passes the first test, so widen is never asked.
  Unbounded() { limit_ = SIZE_MAX; }

 protected:
  bool widen(size_t) override { return true; }
};

}  // namespace

TextFont make_text_font(const FontSource& source) {
  switch (source.kind) {
    case FontSource::Kind::simple:
    case FontSource::Kind::type3:
      return simple_font(source);
    case FontSource::Kind::composite:
      return composite_font(source);
  }
  return TextFont{};
}

uint32_t highest_code(const FontSource& source) {
  switch (source.kind) {
    case FontSource::Kind::simple:
    case FontSource::Kind::type3:
      return 0xFF;
    case FontSource::Kind::composite:
      break;
  }
  size_t longest = 0;
  if (!source.encoding_program.empty()) {
    CharMapReach code_space_only;
    // Only the code space is wanted: no map entries are kept.
    code_space_only.max_entries = 0;
    for (const CodespaceRange& range : parse_char_map(source.encoding_program, code_space_only).codespace) {
      longest = std::max<size_t>(longest, range.length);
    }
  }
  // Without code space ranges: two-byte codes for a named encoding, four when the ToUnicode map's
  // code space is followed.
  if (longest == 0) longest = source.encoding_name.empty() ? 4 : 2;
  // Lengths of four bytes or more give UINT32_MAX without shifting by 32; two bytes give 0xFFFF,
  // one gives 0xFF.
  return longest >= 4 ? UINT32_MAX : (uint32_t{1} << (8 * longest)) - 1;
}

uint64_t font_kept_bytes(const TextFont& font) {
  // A short text is held inside its string; a longer one on the heap.
  constexpr size_t kInlineTextBytes = 15;
  // A hash map's node (key, value, link, allocation overhead) and its bucket.
  constexpr uint64_t kWidthEntryBytes = 40;
  // The encoding is counted by its kept_bytes() in place of the sizeof(CharMap) already inside
  // sizeof(TextFont); a shared ToUnicode map is not counted.
  uint64_t bytes = sizeof(TextFont) + font.encoding.kept_bytes() - sizeof(CharMap);
  for (const std::string& text : font.simple_texts) {
    // A heap text costs its capacity plus one for the terminating null.
    if (text.capacity() > kInlineTextBytes) bytes += text.capacity() + 1;
  }
  return bytes + font.cid_advances.size() * kWidthEntryBytes;
}

bool decode_shown(const TextFont* font, std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs,
                  TextAllowance& allowance) {
  if (font == nullptr) return decode_without_font(bytes, text, glyphs, allowance);
  if (font->composite) return decode_composite(*font, bytes, text, glyphs, allowance);
  return decode_simple(*font, bytes, text, glyphs, allowance);
}

void decode_shown(const TextFont* font, std::string_view bytes, std::string& text, std::vector<ShownGlyph>& glyphs) {
  Unbounded unbounded;
  // The result is dropped: an Unbounded allowance never refuses.
  static_cast<void>(decode_shown(font, bytes, text, glyphs, unbounded));
}

}  // namespace quorvel::pdf_ocr
