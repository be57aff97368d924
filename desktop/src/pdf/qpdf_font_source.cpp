// A font dictionary read into a FontSource.
#include "pdf/qpdf_font_source.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "pdf/qpdf_stream_data.h"
#include "pdf/qpdf_values.h"

namespace quorvel::pdf_ocr::qpdf_adapter {
namespace {

// A font's ToUnicode map or embedded encoding larger than this is taken for damage and not read: real ones
// hold a few kilobytes, those of large CJK fonts a few hundred.
constexpr size_t kMaxFontMapBytes = size_t{4} << 20;

// Only these three names are known. Any other name, or an empty one, gives no base encoding.
std::optional<BaseEncoding> base_encoding_named(const std::string& name) {
  if (name == "WinAnsiEncoding") return BaseEncoding::win_ansi;
  if (name == "MacRomanEncoding") return BaseEncoding::mac_roman;
  if (name == "StandardEncoding") return BaseEncoding::standard;
  return std::nullopt;
}

void read_simple_encoding(QPDFObjectHandle encoding, FontSource& source) {
  // A bare name sets the base encoding only and carries no differences.
  if (encoding.isName()) {
    source.base_encoding = base_encoding_named(name_of(encoding));
    return;
  }
  if (!encoding.isDictionary()) return;
  source.base_encoding = base_encoding_named(name_of(encoding.getKey("/BaseEncoding")));
  QPDFObjectHandle differences = encoding.getKey("/Differences");
  if (!differences.isArray()) return;
  // An integer in /Differences sets the next code, and each name after it takes that code and
  // moves it on by one. For example, [32 /space /exclam 65 /A] gives 32 space, 33 exclam, 65 A. An
  // integer outside 0–255 clears the code, so names are dropped until the next valid integer.
  // Names that run past 255 are skipped while the count goes on.
  std::optional<uint32_t> code;
  for (QPDFObjectHandle& item : differences.getArrayAsVector()) {
    if (item.isInteger()) {
      const long long value = item.getIntValue();
      code = value >= 0 && value < 256 ? std::optional<uint32_t>(static_cast<uint32_t>(value)) : std::nullopt;
    } else if (item.isName() && code) {
      if (*code < 256) source.differences.emplace_back(*code, name_of(item));
      ++*code;
    }
  }
}

void read_simple_widths(QPDFObjectHandle font, FontSource& source) {
  QPDFObjectHandle first_char = font.getKey("/FirstChar");
  QPDFObjectHandle widths = font.getKey("/Widths");
  // Widths are read only when /FirstChar is an integer in 0–255 and /Widths is an array. At most
  // 256 entries are kept, and a non-number stays as an empty entry so later widths keep their
  // codes.
  if (first_char.isInteger() && first_char.getIntValue() >= 0 && first_char.getIntValue() < 256 &&
      widths.isArray()) {
    source.first_char = static_cast<uint32_t>(first_char.getIntValue());
    const int count = std::min(widths.getArrayNItems(), 256);
    for (int i = 0; i < count; ++i) source.widths.push_back(number_value(widths.getArrayItem(i)));
  }
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  if (descriptor.isDictionary()) {
    // A missing /MissingWidth counts as 0.
    source.missing_width = number_value(descriptor.getKey("/MissingWidth")).value_or(0);
  }
  // The glyph scale is the matrix's first number, read only for Type3 fonts. Zero or non-finite
  // values leave the default scale.
  if (source.kind != FontSource::Kind::type3) return;
  QPDFObjectHandle matrix = font.getKey("/FontMatrix");
  if (matrix.isArray() && matrix.getArrayNItems() == 6) {
    const std::optional<double> scale = number_value(matrix.getArrayItem(0));
    if (scale && *scale != 0 && std::isfinite(*scale)) source.glyph_scale = *scale;
  }
}

// A descendant font's /W: "c [w1 w2 ...]" and "c_first c_last w" entries.
void read_cid_widths(QPDFObjectHandle widths, FontSource& source) {
  if (!widths.isArray()) return;
  std::vector<QPDFObjectHandle> items = widths.getArrayAsVector();
  const auto cid_at = [&](size_t i) -> std::optional<uint32_t> {
    // A CID must be a non-negative integer that fits in 32 bits.
    if (!items[i].isInteger() || items[i].getIntValue() < 0 || items[i].getIntValue() > 0xFFFFFFFFLL) {
      return std::nullopt;
    }
    return static_cast<uint32_t>(items[i].getIntValue());
  };
  // "c [w…]" uses two items and "c1 c2 w" uses three. For example, [1 [500 600] 10 20 250] gives a
  // run at CID 1 of 500 and 600, and a range 10–20 of width 250. A run with a bad first CID is
  // still skipped over, then dropped. A trailing entry that is not complete ends the loop.
  for (size_t i = 0; i + 1 < items.size();) {
    const std::optional<uint32_t> first = cid_at(i);
    if (items[i + 1].isArray()) {
      FontSource::CidWidths run;
      run.first = first.value_or(0);
      for (QPDFObjectHandle& width : items[i + 1].getArrayAsVector()) {
        // A non-numeric width takes default_width, so /DW must already be read, as read_composite
        // does before /W.
        run.widths.push_back(number_value(width).value_or(source.default_width));
      }
      if (first) source.cid_widths.push_back(std::move(run));
      i += 2;
      continue;
    }
    if (i + 2 >= items.size()) break;
    const std::optional<uint32_t> last = cid_at(i + 1);
    const std::optional<double> width = number_value(items[i + 2]);
    if (first && last && width) source.cid_widths.push_back({*first, {*width}, *last, true});
    i += 3;
  }
}

void read_composite(QPDFObjectHandle font, FontSource& source, ReadingBudget& budget) {
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (encoding.isName()) {
    source.encoding_name = name_of(encoding);
  } else if (encoding.isStream()) {
    source.encoding_program = font_map_program(encoding, budget);
  }
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  // Only the first descendant font is read.
  QPDFObjectHandle descendant = descendants.isArray() && descendants.getArrayNItems() > 0
                                    ? descendants.getArrayItem(0)
                                    : QPDFObjectHandle::newNull();
  if (!descendant.isDictionary()) return;
  if (const std::optional<double> width = number_value(descendant.getKey("/DW"))) source.default_width = *width;
  QPDFObjectHandle vertical = descendant.getKey("/DW2");
  if (vertical.isArray() && vertical.getArrayNItems() == 2) {
    // The second number of /DW2 is taken as the vertical advance. A non-number keeps the current
    // value.
    source.vertical_advance = number_value(vertical.getArrayItem(1)).value_or(source.vertical_advance);
  }
  read_cid_widths(descendant.getKey("/W"), source);
}

}  // namespace

std::string font_map_program(QPDFObjectHandle stream, ReadingBudget& budget) {
  if (!stream.isStream()) return "";
  try {
    return stream_bytes(stream, kMaxFontMapBytes, budget);
  } catch (const ReadingStopped&) {
    return "";  // an exhausted budget stops the document at its next charge
  }
}

FontSource font_source(QPDFObjectHandle font, ReadingBudget& budget) {
  FontSource source;
  const std::string subtype = name_of(font.getKey("/Subtype"));
  // Type0 is composite and Type3 is type3. Any other subtype, or none, is read as a simple font.
  source.kind = subtype == "Type0"   ? FontSource::Kind::composite
                : subtype == "Type3" ? FontSource::Kind::type3
                                     : FontSource::Kind::simple;
  source.base_font = name_of(font.getKey("/BaseFont"));
  if (source.kind == FontSource::Kind::composite) {
    read_composite(font, source, budget);
  } else {
    read_simple_encoding(font.getKey("/Encoding"), source);
    read_simple_widths(font, source);
  }
  return source;
}

}  // namespace quorvel::pdf_ocr::qpdf_adapter
