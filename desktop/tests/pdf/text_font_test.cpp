// Tests of fonts as text reading sees them: glyph names, base encodings, character maps and decoded shows.
#include "pdf/text_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/char_map.h"
#include "pdf/glyph_names.h"

namespace quorvel::pdf_ocr {
namespace {

// glyph_name_text turns a glyph name into UTF-8 text. Ligature names expand to several letters,
// and "uni" takes groups of four hex digits while "u" takes one code point. Anything after a dot
// is dropped. A name with no known meaning gives nullopt rather than an empty string.
TEST(GlyphNameText, LatinNamesCodePointNamesLigaturesAndVariants) {
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"A", "A"},
      {"eacute", "\u00E9"},
      {"endash", "\u2013"},
      {"quoteright", "\u2019"},
      {"Euro", "\u20AC"},
      {"zcaron", "\u017E"},
      {"Lslash", "\u0141"},
      {"hyphen", "-"},
      {"space", " "},
      {"fi", "fi"},
      {"ffi", "ffi"},
      {"ffl", "ffl"},
      {"f_f_i", "ffi"},
      {"uni20AC", "\u20AC"},
      {"uni00660069", "fi"},  // two groups of four digits
      {"u1F600", "\U0001F600"},
      {"one.oldstyle", "1"},
      {"a.sc", "a"},
      {"uniD800", std::nullopt},  // a surrogate is no character
      {"g23", std::nullopt},
      {".notdef", std::nullopt},
      {"", std::nullopt},
      {"uni20A", std::nullopt},  // not a whole group
  };
  for (const Case& c : cases) EXPECT_EQ(glyph_name_text(c.name), c.expected) << c.name;
}

// A name of "uni" and groups of four digits says what it stands for up to 127 bytes; a longer one would make
// one code of a string a page of text.
TEST(GlyphNameText, ANameLongerThanAnyRealOneHasNoText) {
  std::string groups;
  for (int i = 0; i < 31; ++i) groups += "0041";
  // Here "uni" plus 31 groups of four digits is 3 + 124 = 127 bytes, the longest accepted. One
  // more group makes 131 bytes, and the name is refused.
  ASSERT_EQ(("uni" + groups).size(), 127u);
  EXPECT_EQ(glyph_name_text("uni" + groups), std::string(31, 'A'));
  EXPECT_EQ(glyph_name_text("uni" + groups + "0041"), std::nullopt);
  EXPECT_EQ(glyph_name_text("uni" + groups + ".sc"), std::nullopt);  // 130 bytes before the suffix goes
  std::string huge = "uni";
  // An 80,003-byte name is refused outright instead of yielding 20,000 letters.
  for (int i = 0; i < 20000; ++i) huge += "0041";
  EXPECT_EQ(glyph_name_text(huge), std::nullopt);
}

// base_encoding_names gives a 256-entry table of glyph names for each base encoding, with an empty
// name for an unused code. The cases pick codes where the encodings disagree: 0x27 is quotesingle
// in WinAnsi but quoteright in Standard, and 0xE9 is eacute in WinAnsi but Oslash in Standard.
TEST(BaseEncodings, DifferWhereTheTablesSay) {
  struct Case {
    BaseEncoding encoding;
    int code;
    std::string_view name;
  };
  const Case cases[] = {
      {BaseEncoding::win_ansi, 0x80, "Euro"},       {BaseEncoding::win_ansi, 0x85, "ellipsis"},
      {BaseEncoding::win_ansi, 0x91, "quoteleft"},  {BaseEncoding::win_ansi, 0x92, "quoteright"},
      {BaseEncoding::win_ansi, 0x93, "quotedblleft"}, {BaseEncoding::win_ansi, 0x94, "quotedblright"},
      {BaseEncoding::win_ansi, 0x95, "bullet"},     {BaseEncoding::win_ansi, 0x96, "endash"},
      {BaseEncoding::win_ansi, 0x97, "emdash"},     {BaseEncoding::win_ansi, 0x99, "trademark"},
      {BaseEncoding::win_ansi, 0x81, ""},           {BaseEncoding::win_ansi, 0x27, "quotesingle"},
      {BaseEncoding::win_ansi, 0xE9, "eacute"},     {BaseEncoding::win_ansi, 0xAD, "hyphen"},
      {BaseEncoding::standard, 0x27, "quoteright"}, {BaseEncoding::standard, 0x60, "quoteleft"},
      {BaseEncoding::standard, 0xAE, "fi"},         {BaseEncoding::standard, 0xE9, "Oslash"},
      {BaseEncoding::standard, 0x80, ""},           {BaseEncoding::mac_roman, 0x8E, "eacute"},
      {BaseEncoding::mac_roman, 0xD0, "endash"},    {BaseEncoding::mac_roman, 0xDE, "fi"},
      {BaseEncoding::mac_roman, 0x41, "A"},         {BaseEncoding::standard, 0x1F, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base_encoding_names(c.encoding)[static_cast<size_t>(c.code)], c.name) << c.code;
  }
  // Every name the tables give has a text of its own.
  for (const BaseEncoding encoding : {BaseEncoding::standard, BaseEncoding::win_ansi, BaseEncoding::mac_roman}) {
    // Requiring a text for every non-empty name means no code a base encoding defines can decode
    // to nothing.
    for (const std::string_view name : base_encoding_names(encoding)) {
      if (name.empty()) continue;
      EXPECT_TRUE(glyph_name_text(name).has_value()) << name;
    }
  }
}

// A ToUnicode map with a two-byte codespace and a commented-out line the parser must skip. It has
// two single codes, one of them a UTF-16 surrogate pair that must become one code point. It also
// has three ranges: one whose destination increments, one of the array form, and one running
// backwards.
constexpr std::string_view kToUnicode = R"(/CIDInit /ProcSet findresource begin
12 dict begin begincmap
/CMapName /Adobe-Identity-UCS def
1 begincodespacerange <0000> <FFFF> endcodespacerange
% a comment <0001> <0041>
2 beginbfchar
<0001> <0048>
<0002> <D83DDE00>
endbfchar
3 beginbfrange
<0010> <0012> <0061>
<0020> <0022> [<00660069> <0066> <FB03>]
<0030> <002F> <0041>
endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end)";

// Here 0x10 to 0x12 map to a, b and c by incrementing the destination, so 0x13 falls outside. In
// the array form each code takes its own string in order, and a backward range maps nothing.
TEST(CharMap, ReadsCharsRangesAndTheArrayForm) {
  const CharMap map = parse_char_map(kToUnicode);
  ASSERT_EQ(map.codespace.size(), 1u);
  EXPECT_EQ(map.codespace[0].length, 2);
  struct Case {
    uint32_t code;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {0x01, "H"}, {0x02, "\U0001F600"}, {0x10, "a"}, {0x12, "c"}, {0x13, std::nullopt},
      {0x20, "fi"}, {0x21, "f"}, {0x22, "\uFB03"}, {0x30, std::nullopt},  // a range running backwards
  };
  for (const Case& c : cases) EXPECT_EQ(map.text_of(c.code), c.text) << c.code;
}

// 0x41 lies in the one-byte range and 0x81 0x41 in the two-byte range. 0xFF lies in neither. The
// cidrange starts 0x8140 at CID 633, so 0x8141 is 634. With no codespace ranges at all,
// code_length gives 2, the last argument passed.
TEST(CharMap, CodeLengthFollowsTheCodespaceRanges) {
  const CharMap map = parse_char_map(
      "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange "
      "1 begincidrange <8140> <8142> 633 endcidrange 1 begincidchar <41> 34 endcidchar");
  const std::string bytes = "A\x81\x41\xFF";
  EXPECT_EQ(map.code_length(bytes, 0, 2), 1u);
  EXPECT_EQ(map.code_length(bytes, 1, 2), 2u);
  EXPECT_EQ(map.code_length(bytes, 3, 2), 1u);  // in no range: the shortest range's length
  EXPECT_EQ(map.cid_of(0x8141), 634u);
  EXPECT_EQ(map.cid_of(0x41), 34u);
  EXPECT_EQ(map.cid_of(0x42), std::nullopt);
  EXPECT_EQ(parse_char_map("").code_length(bytes, 0, 2), 2u);
}

// The second argument bounds how many entries a map keeps: of 100 bfchar entries, only 10 remain.
TEST(CharMap, AClaimedHugeMapKeepsOnlyItsBound) {
  std::string program = "beginbfchar ";
  for (int i = 0; i < 100; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "<%02X> <0041> ", i);
    program += entry;
  }
  const CharMap map = parse_char_map(program + "endbfchar", 10);
  EXPECT_EQ(map.texts.size(), 10u);
  // Ranges of four billion codes each: only the bound is spent, in the time the bound takes.
  const CharMap ranges = parse_char_map(
      "beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange begincidrange <00000000> <FFFFFFFF> 7 endcidrange", 1000);
  EXPECT_EQ(ranges.texts.size(), 1000u);
  EXPECT_EQ(ranges.text_of(999), "\u0428");  // U+0041 + 999
  // The cidrange after the text range keeps nothing, so one bound is spent across texts and CIDs
  // together.
  EXPECT_TRUE(ranges.cids.empty());
}

// "<hex>" of `units` UTF-16 units, each `unit`.
std::string repeated_units(const char* unit, size_t units) {
  std::string hex = "<";
  for (size_t i = 0; i < units; ++i) hex += unit;
  return hex + ">";
}

// 256 units of U+4E00 are 512 bytes of UTF-16 and 768 bytes of UTF-8. The limit falls on the
// 512-byte destination, so 256 units are kept and 257 are refused. An oversized range destination
// leaves both of its codes without text.
TEST(CharMap, ADestinationOfMoreThan512BytesIsNoCodesText) {
  const CharMap map = parse_char_map("beginbfchar <01> " + repeated_units("4E00", 256) + " <02> " +
                                     repeated_units("4E00", 257) + " endbfchar beginbfrange <03> <04> " +
                                     repeated_units("4E00", 257) + " <05> <06> [<0041> " +
                                     repeated_units("0042", 257) + "] endbfrange");
  EXPECT_EQ(map.text_of(1)->size(), 256u * 3);  // 512 bytes: the longest kept
  EXPECT_EQ(map.text_of(2), std::nullopt);
  EXPECT_EQ(map.text_of(3), std::nullopt);
  EXPECT_EQ(map.text_of(4), std::nullopt);
  EXPECT_EQ(map.text_of(5), "A");
  EXPECT_EQ(map.text_of(6), std::nullopt);  // refused, yet it takes its place in the array
}

// A simple font reaches 256 codes: a map read for one keeps no more, however far its ranges run, and reads
// the later of two definitions of a code.
TEST(CharMap, KeepsOnlyTheCodesWithinReach) {
  // With highest_code 0xFF, only codes 0 to 0xFF are kept, and later definitions replace earlier
  // ones. The second range restarts code 0 at U+0041, so 0x42 becomes 0x41 + 0x42 = U+0083. The
  // bfchar then sets 0x41 to "a", while 0x100 is dropped although it is defined.
  CharMapReach one_byte;
  one_byte.highest_code = 0xFF;
  const CharMap map = parse_char_map(
      "beginbfrange <0000> <FFFF> <0000> <000000> <03FFFF> <0041> endbfrange "
      "beginbfchar <0041> <0061> <0100> <0062> endbfchar begincidrange <00> <FFFFFF> 7 endcidrange",
      one_byte);
  EXPECT_EQ(map.texts.size(), 256u);
  EXPECT_EQ(map.text_of(0x41), "a");
  EXPECT_EQ(map.text_of(0x42), "\u0083");
  EXPECT_EQ(map.text_of(0x100), std::nullopt);
  EXPECT_EQ(map.cids.size(), 256u);
  EXPECT_EQ(map.cid_of(0xFF), 7u + 0xFF);
  EXPECT_EQ(map.cid_of(0x100), std::nullopt);
  // Unbounded, the same program keeps both of the first range's 65,536 codes and the second's up to the bound.
  EXPECT_EQ(parse_char_map("beginbfrange <0000> <FFFF> <0000> endbfrange").texts.size(), 65536u);
}

// What a map keeps is charged before it is kept; a refused charge ends the reading with the budget exhausted.
TEST(CharMap, WhatIsKeptIsChargedToTheBudget) {
  // Every two-byte code maps to 256 units of U+4E00, some 48 MiB kept. If less than kept_bytes had
  // been charged, charging the rest of the gigabyte plus one would still succeed, so the refused
  // charge proves at least kept_bytes was charged.
  const std::string program = "beginbfrange <0000> <FFFF> " + repeated_units("4E00", 256) + " endbfrange";
  ReadingBudget large(uint64_t{1} << 30);
  CharMapReach reach;
  reach.budget = &large;
  const CharMap whole = parse_char_map(program, reach);
  EXPECT_EQ(whole.texts.size(), 65536u);
  EXPECT_FALSE(large.exhausted());
  EXPECT_FALSE(large.charge((uint64_t{1} << 30) - whole.kept_bytes() + 1)) << "less was charged than is kept";

  ReadingBudget small(uint64_t{4} << 20);
  reach.budget = &small;
  // With only 4 MiB, reading stops once a charge is refused. The map keeps what was already
  // charged, below the budget and short of every code.
  const CharMap cut = parse_char_map(program, reach);
  EXPECT_TRUE(small.exhausted());
  EXPECT_LT(cut.kept_bytes(), uint64_t{4} << 20);
  EXPECT_LT(cut.texts.size(), 65536u);
}

struct Decoded {
  std::string text;
  std::vector<double> advances;
};

// The advance of each glyph is collected per shown glyph, beside the text decode_shown appends.
Decoded decode(const TextFont* font, std::string_view bytes) {
  Decoded decoded;
  std::vector<ShownGlyph> glyphs;
  decode_shown(font, bytes, decoded.text, glyphs);
  for (const ShownGlyph& glyph : glyphs) decoded.advances.push_back(glyph.advance);
  return decoded;
}

TEST(DecodeShown, SimpleFontsReadTheirEncoding) {
  FontSource win_ansi;
  win_ansi.base_encoding = BaseEncoding::win_ansi;
  // Codes 1 to 5 are named through the Differences. "g17" has no text, so code 4 becomes U+FFFD,
  // just as unused 0x81 and unnamed 0x00 and 0x09 do. WinAnsi's 0xA0 comes out as a plain space.
  win_ansi.differences = {{1, "fi"}, {2, "ffi"}, {3, "uni20AC"}, {4, "g17"}, {5, "u1F600"}};
  const TextFont font = make_text_font(win_ansi);
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"\x80\x82\x84\x85\x86\x87\x89\x8B\x9B", "\u20AC\u201A\u201E\u2026\u2020\u2021\u2030\u2039\u203A"},
      {"\x91\x92\x93\x94\x95\x96\x97\x99", "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u2122"},
      {"Ventures \x96 SAFE", "Ventures \u2013 SAFE"},
      {"of\x01" "ce", "office"},
      {"\x02\x03\x05", "ffi\u20AC\U0001F600"},
      {std::string("\x04\x81\x00\x09", 4), "\uFFFD\uFFFD\uFFFD\uFFFD"},  // unmapped, unused, no glyph name
      {"caf\xE9\xA0", "caf\u00E9 "},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(&font, c.bytes).text, c.expected) << c.bytes;

  FontSource standard;  // no encoding named: the built-in one counts as Standard
  // Through Standard, 0x27 is quoteright, 0xAE is fi and 0xD0 is emdash.
  EXPECT_EQ(decode(std::make_unique<TextFont>(make_text_font(standard)).get(), "it's \xAE\xD0").text,
            "it\u2019s fi\u2014");
  FontSource mac_roman;
  mac_roman.base_encoding = BaseEncoding::mac_roman;
  EXPECT_EQ(decode(std::make_unique<TextFont>(make_text_font(mac_roman)).get(), "\x8E\xD0\xA5").text,
            "\u00E9\u2013\u2022");
}

TEST(DecodeShown, ToUnicodeComesBeforeTheEncodingAndControlsNeverComeOut) {
  FontSource source;
  source.base_encoding = BaseEncoding::win_ansi;
  // Code 0x96 is absent from the map, so it falls back to WinAnsi's endash. U+0001 becomes U+FFFD
  // and U+0009 becomes a space, while U+FB01 expands to "fi".
  source.to_unicode = "beginbfchar <01> <0053> <02> <0074> <03> <0001> <04> <0009> <05> <FB01> endbfchar";
  const TextFont font = make_text_font(source);
  EXPECT_EQ(decode(&font, "\x01\x02\x96\x03\x04\x05").text, "St\u2013\uFFFD fi");
}

TEST(DecodeShown, WidthsComeFromTheFontOrTheEstimate) {
  FontSource source;
  source.first_char = 65;
  source.widths = {722, std::nullopt, 500};
  source.missing_width = 250;
  const TextFont font = make_text_font(source);
  // With first_char 65, A takes 722/1000. B has no width, so it takes missing_width 250, as does
  // D, which lies past the widths. C takes 500.
  EXPECT_EQ(decode(&font, "ABCD").advances, (std::vector<double>{0.722, 0.25, 0.5, 0.25}));

  FontSource type3 = source;
  type3.kind = FontSource::Kind::type3;
  // A Type 3 font scales its widths by glyph_scale rather than by a thousandth: 722 × 0.01 = 7.22.
  type3.glyph_scale = 0.01;
  EXPECT_EQ(decode(std::make_unique<TextFont>(make_text_font(type3)).get(), "A").advances,
            (std::vector<double>{7.22}));

  FontSource no_widths;
  const TextFont estimated = make_text_font(no_widths);
  EXPECT_FALSE(estimated.has_widths);
  // With no widths, each letter of a glyph's text is estimated at 0.52 em.
  EXPECT_EQ(decode(&estimated, "A\xAE").advances, (std::vector<double>{0.52, 1.04}));  // "fi" is two letters

  FontSource courier;
  courier.base_font = "Courier-Bold";
  // Courier-Bold is fixed-pitch, so every code moves 600/1000 without any widths in the source.
  EXPECT_EQ(decode(std::make_unique<TextFont>(make_text_font(courier)).get(), "ab").advances,
            (std::vector<double>{0.6, 0.6}));
}

TEST(DecodeShown, CompositeFontsReadTwoByteCodesThroughToUnicode) {
  FontSource source;
  source.kind = FontSource::Kind::composite;
  source.encoding_name = "Identity-H";
  source.to_unicode = std::string(kToUnicode);
  source.default_width = 1000;
  // CID 1 is 600 wide, and CIDs 16 to 18 are all 400. CID 0x21 is not listed and takes the default
  // of 1000. The unmapped code 0x99 and the lone final byte each give U+FFFD and one em.
  source.cid_widths = {{1, {600, 700}, 0, false}, {16, {400}, 18, true}};
  const TextFont font = make_text_font(source);
  const Decoded decoded = decode(&font, std::string("\x00\x01\x00\x10\x00\x21\x00\x99\x00", 9));
  EXPECT_EQ(decoded.text, "Haf\uFFFD\uFFFD");  // an unmapped code and a lone last byte
  EXPECT_EQ(decoded.advances, (std::vector<double>{0.6, 0.4, 1, 1, 1}));

  FontSource unicode_codes;
  unicode_codes.kind = FontSource::Kind::composite;
  // A UCS-2 encoding makes each two-byte code its own character, so text comes out with no
  // ToUnicode map.
  unicode_codes.encoding_name = "UniGB-UCS2-H";
  EXPECT_EQ(decode(std::make_unique<TextFont>(make_text_font(unicode_codes)).get(), std::string("\x00\x41\x4E\x2D", 4))
                .text,
            "A\u4E2D");

  FontSource vertical;
  vertical.kind = FontSource::Kind::composite;
  vertical.encoding_name = "Identity-V";
  const TextFont vertical_font = make_text_font(vertical);
  EXPECT_TRUE(vertical_font.vertical);
  // The vertical advance is negative, one em down the page, since no widths were given.
  EXPECT_EQ(decode(&vertical_font, std::string("\x00\x01", 2)).advances, (std::vector<double>{-1}));
}

// With no font, bytes read as Latin-1 unless they start with the FE FF mark, in which case they
// read as UTF-16BE. A tab becomes a space, and the controls 0x01 and 0x85 become U+FFFD.
TEST(DecodeShown, WithoutAFontBytesAreLatin1OrMarkedUtf16) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"H\xE9", "H\u00E9"},
      {std::string("\xFE\xFF\x00\x41\x20\x13", 6), "A\u2013"},
      {"a\tb\x01\x85", "a b\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(nullptr, c.bytes).text, c.expected);
}

}  // namespace
}  // namespace quorvel::pdf_ocr
