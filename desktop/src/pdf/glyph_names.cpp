// Our own tables of the Latin glyph names and the three base encodings of simple fonts.
#include "pdf/glyph_names.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

using Names = std::array<std::string_view, 256>;

// Codes 0x20 to 0x7E as WinAnsi and MacRoman name them (Standard differs at 0x27 and 0x60).
constexpr std::string_view kAsciiNames[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
    "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four",
    "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V",
    "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b",
    "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x",
    "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

// Codes 0xA1 to 0xFF of WinAnsi, named after the Latin-1 characters they are (0xAD is the hyphen).
constexpr std::string_view kLatin1Names[95] = {
    "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright",
    "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus",
    "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior",
    "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute",
    "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex",
    "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
    "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis",
    "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae",
    "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave",
    "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};

// U+0100 to U+017F in order.
constexpr std::string_view kLatinExtendedANames[128] = {
    "Amacron", "amacron", "Abreve", "abreve", "Aogonek", "aogonek", "Cacute", "cacute", "Ccircumflex",
    "ccircumflex", "Cdotaccent", "cdotaccent", "Ccaron", "ccaron", "Dcaron", "dcaron", "Dcroat", "dcroat",
    "Emacron", "emacron", "Ebreve", "ebreve", "Edotaccent", "edotaccent", "Eogonek", "eogonek", "Ecaron", "ecaron",
    "Gcircumflex", "gcircumflex", "Gbreve", "gbreve", "Gdotaccent", "gdotaccent", "Gcommaaccent", "gcommaaccent",
    "Hcircumflex", "hcircumflex", "Hbar", "hbar", "Itilde", "itilde", "Imacron", "imacron", "Ibreve", "ibreve",
    "Iogonek", "iogonek", "Idotaccent", "dotlessi", "IJ", "ij", "Jcircumflex", "jcircumflex", "Kcommaaccent",
    "kcommaaccent", "kgreenlandic", "Lacute", "lacute", "Lcommaaccent", "lcommaaccent", "Lcaron", "lcaron", "Ldot",
    "ldot", "Lslash", "lslash", "Nacute", "nacute", "Ncommaaccent", "ncommaaccent", "Ncaron", "ncaron",
    "napostrophe", "Eng", "eng", "Omacron", "omacron", "Obreve", "obreve", "Ohungarumlaut", "ohungarumlaut", "OE",
    "oe", "Racute", "racute", "Rcommaaccent", "rcommaaccent", "Rcaron", "rcaron", "Sacute", "sacute",
    "Scircumflex", "scircumflex", "Scedilla", "scedilla", "Scaron", "scaron", "Tcommaaccent", "tcommaaccent",
    "Tcaron", "tcaron", "Tbar", "tbar", "Utilde", "utilde", "Umacron", "umacron", "Ubreve", "ubreve", "Uring",
    "uring", "Uhungarumlaut", "uhungarumlaut", "Uogonek", "uogonek", "Wcircumflex", "wcircumflex", "Ycircumflex",
    "ycircumflex", "Ydieresis", "Zacute", "zacute", "Zdotaccent", "zdotaccent", "Zcaron", "zcaron", "longs"};

// Names outside the three runs above: punctuation of the encodings, older spellings, a few symbols that
// statements print. Ligatures are written out as their letters.
constexpr std::pair<std::string_view, std::string_view> kOtherNames[] = {
    {"AEacute", "\u01FC"},        {"Cdot", "\u010A"},          {"Delta", "\u2206"},
    {"Dslash", "\u0110"},         {"Edot", "\u0116"},          {"Euro", "\u20AC"},
    {"Gcedilla", "\u0122"},       {"Gdot", "\u0120"},          {"Idot", "\u0130"},
    {"Kcedilla", "\u0136"},       {"Lcedilla", "\u013B"},      {"Ncedilla", "\u0145"},
    {"Odblacute", "\u0150"},      {"Ohm", "\u2126"},           {"Omega", "\u2126"},
    {"Rcedilla", "\u0156"},       {"Scommaaccent", "\u0218"},  {"Tcedilla", "\u0162"},
    {"Udblacute", "\u0170"},      {"Zdot", "\u017B"},          {"aeacute", "\u01FD"},
    {"approxequal", "\u2248"},    {"arrowdown", "\u2193"},     {"arrowleft", "\u2190"},
    {"arrowright", "\u2192"},     {"arrowup", "\u2191"},       {"breve", "\u02D8"},
    {"bullet", "\u2022"},         {"caron", "\u02C7"},         {"cdot", "\u010B"},
    {"checkmark", "\u2713"},      {"circumflex", "\u02C6"},    {"dagger", "\u2020"},
    {"daggerdbl", "\u2021"},      {"dmacron", "\u0111"},       {"dotaccent", "\u02D9"},
    {"dotlessj", "\u0237"},       {"edot", "\u0117"},          {"ellipsis", "\u2026"},
    {"emdash", "\u2014"},         {"endash", "\u2013"},        {"estimated", "\u212E"},
    {"euro", "\u20AC"},           {"ff", "ff"},                {"ffi", "ffi"},
    {"ffl", "ffl"},               {"fi", "fi"},                {"figuredash", "\u2012"},
    {"fl", "fl"},                 {"florin", "\u0192"},        {"fraction", "\u2044"},
    {"gcedilla", "\u0123"},       {"gdot", "\u0121"},          {"greaterequal", "\u2265"},
    {"guilsinglleft", "\u2039"},  {"guilsinglright", "\u203A"}, {"hungarumlaut", "\u02DD"},
    {"infinity", "\u221E"},       {"integral", "\u222B"},      {"kcedilla", "\u0137"},
    {"lcedilla", "\u013C"},       {"lessequal", "\u2264"},     {"lozenge", "\u25CA"},
    {"middot", "\u00B7"},         {"minus", "\u2212"},         {"ncedilla", "\u0146"},
    {"nbspace", "\u00A0"},        {"notequal", "\u2260"},      {"numero", "\u2116"},
    {"odblacute", "\u0151"},      {"ogonek", "\u02DB"},        {"partialdiff", "\u2202"},
    {"perthousand", "\u2030"},    {"pi", "\u03C0"},            {"product", "\u220F"},
    {"quotedblbase", "\u201E"},   {"quotedblleft", "\u201C"},  {"quotedblright", "\u201D"},
    {"quoteleft", "\u2018"},      {"quotereversed", "\u201B"}, {"quoteright", "\u2019"},
    {"quotesinglbase", "\u201A"}, {"radical", "\u221A"},       {"rcedilla", "\u0157"},
    {"ring", "\u02DA"},           {"scommaaccent", "\u0219"},  {"sfthyphen", "\u00AD"},
    {"summation", "\u2211"},      {"tcedilla", "\u0163"},      {"tilde", "\u02DC"},
    {"trademark", "\u2122"},      {"udblacute", "\u0171"},     {"zdot", "\u017C"},
};

// Pairs a glyph name with its UTF-8 text; the name views string literals in the tables above,
// which have static storage, so the sorted table's views never dangle.
struct NamedText {
  std::string_view name;
  std::string text;
};

// Builds one lookup list from the three runs and kOtherNames, in that order, then sorts it by name
// so that single_name_text can binary-search it. Each run gives its names consecutive code points,
// encoded to UTF-8 by text::append_utf8.
std::vector<NamedText> make_glyph_table() {
  std::vector<NamedText> table;
  const auto add = [&](std::string_view name, char32_t code_point) {
    std::string text;
    text::append_utf8(text, code_point);
    table.push_back({name, std::move(text)});
  };
  // Entry i is code point 0x20 + i: "A" sits at index 33, so it gives U+0041.
  for (size_t i = 0; i < std::size(kAsciiNames); ++i) add(kAsciiNames[i], static_cast<char32_t>(0x20 + i));
  for (size_t i = 0; i < std::size(kLatin1Names); ++i) {
    // Index 12 (code 0xAD) is skipped so that "hyphen" reads only as the ASCII hyphen U+002D; the
    // soft hyphen is reached through "sfthyphen" in kOtherNames.
    if (kLatin1Names[i] != "hyphen") add(kLatin1Names[i], static_cast<char32_t>(0xA1 + i));
  }
  for (size_t i = 0; i < std::size(kLatinExtendedANames); ++i) {
    // Entry i is U+0100 + i: "longs", the last of 128, gives U+017F.
    add(kLatinExtendedANames[i], static_cast<char32_t>(0x100 + i));
  }
  // These entries carry their text as written; the ligature names hold several letters, so "ffi"
  // gives three bytes.
  for (const auto& [name, text] : kOtherNames) table.push_back({name, std::string(text)});
  // The sort must be stable: entries of equal name stay in insertion order, so the unique below
  // keeps the earliest one, and a name in the runs wins over the same name in kOtherNames.
  std::stable_sort(table.begin(), table.end(), [](const NamedText& a, const NamedText& b) { return a.name < b.name; });
  // A name listed twice keeps its first entry.
  table.erase(std::unique(table.begin(), table.end(),
                          [](const NamedText& a, const NamedText& b) { return a.name == b.name; }),
              table.end());
  // Sorted by name with no name twice, the order std::lower_bound in single_name_text relies on.
  return table;
}

// Built on first use and shared afterwards; a function-local static is initialised once even when
// several threads call this at the same time.
const std::vector<NamedText>& glyph_table() {
  static const std::vector<NamedText> table = make_glyph_table();
  return table;
}

// Names codes 0x20 to 0x7E from kAsciiNames, then replaces the two codes on which the encodings
// differ. Every other code keeps an empty view, which base_encoding_names reports as unused.
Names ascii_based(std::string_view quote, std::string_view grave) {
  Names names{};
  for (size_t i = 0; i < std::size(kAsciiNames); ++i) names[0x20 + i] = kAsciiNames[i];
  names[0x27] = quote;
  names[0x60] = grave;
  return names;
}

// Standard differs from ASCII at 0x27 and 0x60 and lists its upper half code by code; a code not
// in `high`, such as 0xB0, stays empty.
Names make_standard() {
  Names names = ascii_based("quoteright", "quoteleft");
  const std::pair<int, std::string_view> high[] = {
      {0xA1, "exclamdown"},     {0xA2, "cent"},           {0xA3, "sterling"},      {0xA4, "fraction"},
      {0xA5, "yen"},            {0xA6, "florin"},         {0xA7, "section"},       {0xA8, "currency"},
      {0xA9, "quotesingle"},    {0xAA, "quotedblleft"},   {0xAB, "guillemotleft"}, {0xAC, "guilsinglleft"},
      {0xAD, "guilsinglright"}, {0xAE, "fi"},             {0xAF, "fl"},            {0xB1, "endash"},
      {0xB2, "dagger"},         {0xB3, "daggerdbl"},      {0xB4, "periodcentered"}, {0xB6, "paragraph"},
      {0xB7, "bullet"},         {0xB8, "quotesinglbase"}, {0xB9, "quotedblbase"},  {0xBA, "quotedblright"},
      {0xBB, "guillemotright"}, {0xBC, "ellipsis"},       {0xBD, "perthousand"},   {0xBF, "questiondown"},
      {0xC1, "grave"},          {0xC2, "acute"},          {0xC3, "circumflex"},    {0xC4, "tilde"},
      {0xC5, "macron"},         {0xC6, "breve"},          {0xC7, "dotaccent"},     {0xC8, "dieresis"},
      {0xCA, "ring"},           {0xCB, "cedilla"},        {0xCD, "hungarumlaut"},  {0xCE, "ogonek"},
      {0xCF, "caron"},          {0xD0, "emdash"},         {0xE1, "AE"},            {0xE3, "ordfeminine"},
      {0xE8, "Lslash"},         {0xE9, "Oslash"},         {0xEA, "OE"},            {0xEB, "ordmasculine"},
      {0xF1, "ae"},             {0xF5, "dotlessi"},       {0xF8, "lslash"},        {0xF9, "oslash"},
      {0xFA, "oe"},             {0xFB, "germandbls"}};
  // Every listed code lies between 0xA1 and 0xFB, so each index is inside the 256 entries.
  for (const auto& [code, name] : high) names[static_cast<size_t>(code)] = name;
  return names;
}

// Codes 0x80 to 0x9F come from the table, where "" marks an unused code (0x81, for one); 0xA0 is
// named "space", and 0xA1 to 0xFF are the Latin-1 names, "hyphen" at 0xAD included.
Names make_win_ansi() {
  Names names = ascii_based("quotesingle", "grave");
  const std::string_view from_0x80[32] = {
      "Euro",      "",          "quotesinglbase", "florin",    "quotedblbase", "ellipsis", "dagger",
      "daggerdbl", "circumflex", "perthousand",   "Scaron",    "guilsinglleft", "OE",      "",
      "Zcaron",    "",          "",               "quoteleft", "quoteright",   "quotedblleft",
      "quotedblright", "bullet", "endash",        "emdash",    "tilde",        "trademark", "scaron",
      "guilsinglright", "oe",   "",               "zcaron",    "Ydieresis"};
  for (size_t i = 0; i < 32; ++i) names[0x80 + i] = from_0x80[i];
  names[0xA0] = "space";
  for (size_t i = 0; i < std::size(kLatin1Names); ++i) names[0xA1 + i] = kLatin1Names[i];
  return names;
}

// Fills all 128 upper codes from one table; its single empty entry leaves that code unused.
Names make_mac_roman() {
  Names names = ascii_based("quotesingle", "grave");
  const std::string_view from_0x80[128] = {
      "Adieresis", "Aring", "Ccedilla", "Eacute", "Ntilde", "Odieresis", "Udieresis", "aacute", "agrave",
      "acircumflex", "adieresis", "atilde", "aring", "ccedilla", "eacute", "egrave", "ecircumflex", "edieresis",
      "iacute", "igrave", "icircumflex", "idieresis", "ntilde", "oacute", "ograve", "ocircumflex", "odieresis",
      "otilde", "uacute", "ugrave", "ucircumflex", "udieresis", "dagger", "degree", "cent", "sterling", "section",
      "bullet", "paragraph", "germandbls", "registered", "copyright", "trademark", "acute", "dieresis", "notequal",
      "AE", "Oslash", "infinity", "plusminus", "lessequal", "greaterequal", "yen", "mu", "partialdiff",
      "summation", "product", "pi", "integral", "ordfeminine", "ordmasculine", "Omega", "ae", "oslash",
      "questiondown", "exclamdown", "logicalnot", "radical", "florin", "approxequal", "Delta", "guillemotleft",
      "guillemotright", "ellipsis", "space", "Agrave", "Atilde", "Otilde", "OE", "oe", "endash", "emdash",
      "quotedblleft", "quotedblright", "quoteleft", "quoteright", "divide", "lozenge", "ydieresis", "Ydieresis",
      "fraction", "currency", "guilsinglleft", "guilsinglright", "fi", "fl", "daggerdbl", "periodcentered",
      "quotesinglbase", "quotedblbase", "perthousand", "Acircumflex", "Ecircumflex", "Aacute", "Edieresis",
      "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Oacute", "Ocircumflex", "", "Ograve", "Uacute",
      "Ucircumflex", "Ugrave", "dotlessi", "circumflex", "tilde", "macron", "breve", "dotaccent", "ring",
      "cedilla", "hungarumlaut", "ogonek", "caron"};
  for (size_t i = 0; i < 128; ++i) names[0x80 + i] = from_0x80[i];
  return names;
}

// Accepts both letter cases; -1 for anything else, which the caller treats as a malformed name.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the digits as one hexadecimal number: "00E9" gives 0xE9. Callers pass four to six digits,
// so the value cannot pass 32 bits; one bad digit, a surrogate such as "D800" or a value over
// 0x10FFFF gives nullopt.
std::optional<char32_t> hex_code_point(std::string_view digits) {
  uint32_t value = 0;
  for (const char c : digits) {
    const int digit = hex_digit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  // Surrogates stand for no character of their own; nor does anything past the last plane.
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

// "uni" and groups of four hexadecimal digits, or "u" and four to six.
std::optional<std::string> code_point_name_text(std::string_view name) {
  std::string text;
  // "uni" and whole groups of four only: "uni00E9" (7 bytes) gives "é" and "uni0066006C" gives
  // "fl"; any bad group rejects the whole name rather than keeping the groups before it.
  if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
    for (size_t at = 3; at < name.size(); at += 4) {
      const std::optional<char32_t> code_point = hex_code_point(name.substr(at, 4));
      if (!code_point) return std::nullopt;
      text::append_utf8(text, *code_point);
    }
    return text;
  }
  // "u" and four to six digits: "u1F600" gives U+1F600. Names such as "ugrave" reach this only
  // when the table lacks them, and fail on their non-hex letters.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    const std::optional<char32_t> code_point = hex_code_point(name.substr(1));
    if (!code_point) return std::nullopt;
    text::append_utf8(text, *code_point);
    return text;
  }
  return std::nullopt;
}

// A name in the table wins over a code point reading, so "uring" (five bytes starting with "u")
// gives U+016F and is never tried as hexadecimal. The empty name is in neither and gives nullopt.
std::optional<std::string> single_name_text(std::string_view name) {
  const std::vector<NamedText>& table = glyph_table();
  const auto found = std::lower_bound(table.begin(), table.end(), name,
                                      [](const NamedText& entry, std::string_view key) { return entry.name < key; });
  if (found != table.end() && found->name == name) return found->text;
  return code_point_name_text(name);
}

}  // namespace

// Each table is built once, on the first call, and the reference stays valid for the program's
// life.
const std::array<std::string_view, 256>& base_encoding_names(BaseEncoding encoding) {
  static const Names standard = make_standard();
  static const Names win_ansi = make_win_ansi();
  static const Names mac_roman = make_mac_roman();
  switch (encoding) {
    case BaseEncoding::standard:
      return standard;
    case BaseEncoding::win_ansi:
      return win_ansi;
    case BaseEncoding::mac_roman:
      return mac_roman;
  }
  // Reached only by a value outside the enumerators, such as one cast from a stray byte; it reads
  // as Standard, as a font naming no encoding does.
  return standard;
}

// The length check comes first, so a huge "uni…" name is rejected before any decoding or
// allocation.
std::optional<std::string> glyph_name_text(std::string_view name) {
  if (name.size() > kMaxGlyphNameBytes) return std::nullopt;
  // Variants of a glyph ("one.oldstyle", "a.sc") read as the glyph.
  if (const size_t dot = name.find('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  // A leading dot is never cut (the cut needs dot > 0), so ".notdef" and a bare "." land here and
  // give nullopt, as does empty input.
  if (name.empty() || name.front() == '.') return std::nullopt;
  // The common case: one lookup with no joining.
  if (name.find('_') == std::string_view::npos) return single_name_text(name);
  // Each part between underscores is read on its own and appended: "f_i" gives "fi" and
  // "uni0041_B" gives "AB". An empty part, as in "a__b" or a trailing "_", fails its lookup and so
  // fails the whole name.
  std::string text;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find('_', start);
    const std::optional<std::string> part =
        single_name_text(name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!part) return std::nullopt;
    text += *part;
    if (end == std::string_view::npos) return text;
    start = end + 1;
  }
}

}  // namespace quorvel::pdf_ocr
