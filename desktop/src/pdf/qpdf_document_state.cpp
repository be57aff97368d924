// What an open document keeps while it is read, each thing read once for all pages.
#include "pdf/qpdf_document_state.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <new>

#include "pdf/qpdf_font_source.h"
#include "pdf/qpdf_page_tree.h"
#include "pdf/qpdf_stream_data.h"

namespace quorvel::pdf_ocr {

using qpdf_adapter::content_streams;
using qpdf_adapter::font_map_program;
using qpdf_adapter::font_source;
using qpdf_adapter::page_resources;
using qpdf_adapter::stream_bytes;

// Built on first call and kept for the whole document, so every later content parse reuses one
// empty QPDF with warnings suppressed instead of building a new one per stream.
QPDF& PdfDocument::State::scratch() {
  if (!scratch_document) {
    scratch_document = std::make_unique<QPDF>();
    scratch_document->setSuppressWarnings(true);
    scratch_document->emptyPDF();
  }
  return *scratch_document;
}

// The cache key pairs the stream's object with the code ceiling. One map stream named by a simple
// font (ceiling 255) and by a composite font (a larger ceiling) is read twice, into two entries. A
// second font with the same stream and ceiling gets the kept map without parsing.
std::shared_ptr<const CharMap> PdfDocument::State::to_unicode_map(QPDFObjectHandle stream, uint32_t highest) {
  if (!stream.isStream()) return nullptr;
  const std::pair<QPDFObjGen, uint32_t> key{stream.getObjGen(), highest};
  if (const auto found = to_unicode_maps.find(key); found != to_unicode_maps.end()) return found->second;
  // The ceiling and the budget go to parse_char_map through reach. A program that font_map_program
  // gives back empty is still parsed and kept, so a stream that failed is not fetched again for
  // the next font.
  CharMapReach reach;
  reach.highest_code = highest;
  reach.budget = budget;
  auto map = std::make_shared<const CharMap>(parse_char_map(font_map_program(stream, *budget), reach));
  to_unicode_maps.emplace(key, map);
  return map;
}

TextFont PdfDocument::State::text_font(QPDFObjectHandle font) {
  // The source is read first, without its map, because highest_code needs what font_source found
  // before the map can be cut to it.
  FontSource source = font_source(font, *budget);
  source.to_unicode_map = to_unicode_map(font.getKey("/ToUnicode"), highest_code(source));
  TextFont made = make_text_font(source);
  // Past the budget the document stops at its next check; the font is not needed any more.
  static_cast<void>(budget->charge(font_kept_bytes(made)));
  return made;
}

// One-entry cache keyed by page index: asking for any other page replaces it. index must lie
// within pages.
QPDFObjectHandle PdfDocument::State::resources_of_page(uint32_t index) {
  if (!last_page_resources || last_page_resources->first != index) {
    last_page_resources.reset();
    last_page_resources.emplace(index, page_resources(pages[index]));
  }
  return last_page_resources->second;
}

std::shared_ptr<const TextFont> PdfDocument::State::font_of(QPDFObjectHandle font) {
  // Only indirect fonts are cached, because a font written inside its dictionary has no object
  // number of its own to key on.
  const QPDFObjGen key = font.getObjGen();
  const bool shared = font.isIndirect();
  if (shared) {
    if (const auto found = fonts.find(key); found != fonts.end()) return found->second;
  }
  // Comes after the lookup, so fonts already built are still handed out once the budget runs out.
  if (budget->exhausted()) return nullptr;
  std::shared_ptr<const TextFont> made;
  try {
    if (font.isDictionary()) made = std::make_shared<const TextFont>(text_font(font));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    made = nullptr;
  }
  // A failed font is kept too, as null, so a broken shared font is not rebuilt on every page.
  if (shared) fonts.emplace(key, made);
  return made;
}

FontTable PdfDocument::State::fonts_of(QPDFObjectHandle resources) {
  FontTable table;
  try {
    if (!resources.isDictionary()) return table;
    QPDFObjectHandle font_dictionary = resources.getKey("/Font");
    if (!font_dictionary.isDictionary()) return table;
    const bool shared = font_dictionary.isIndirect();
    if (shared) {
      if (const auto found = font_tables.find(font_dictionary.getObjGen()); found != font_tables.end()) {
        return found->second;
      }
    }
    // Kept only when reading it again would give the same table: a font written inside the dictionary is
    // read afresh each time, as font_of keeps only fonts that are objects of their own.
    bool fonts_shared = true;
    for (const auto& [key, font] : font_dictionary.getDictAsMap()) {
      fonts_shared = fonts_shared && font.isIndirect();
      std::shared_ptr<const TextFont> made = font_of(font);
      // Names are stored without their leading slash: "/F1" becomes "F1". A bare "/" key and fonts
      // that could not be read are left out.
      if (made && key.size() > 1) table.emplace_back(key.substr(1), std::move(made));
    }
    // Not kept once the budget is exhausted, because font_of then returned null for fonts it never
    // built, and the table would stay short for later pages. A table cut off by an exception never
    // reaches this line and is not kept either.
    if (shared && fonts_shared && !budget->exhausted()) font_tables.emplace(font_dictionary.getObjGen(), table);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Damaged resources: the fonts read so far serve.
  }
  return table;
}

// Computed on first call and kept. A stream drawn by two pages, or listed twice in one page's
// array, goes in the set. For example, pages [s1, s2] and [s2] give {s2}. A page whose content
// list throws adds nothing.
const std::set<QPDFObjGen>& PdfDocument::State::streams_of_several_pages() {
  if (shared_streams) return *shared_streams;
  std::set<QPDFObjGen> seen;
  std::set<QPDFObjGen> shared;
  for (QPDFObjectHandle& page : pages) {
    try {
      for (QPDFObjectHandle& stream : content_streams(page)) {
        if (!seen.insert(stream.getObjGen()).second) shared.insert(stream.getObjGen());
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // The page's own reading meets the same damage.
    }
  }
  shared_streams = std::move(shared);
  return *shared_streams;
}

std::shared_ptr<const std::string> PdfDocument::State::decoded_once(QPDFObjectHandle stream) {
  const QPDFObjGen key = stream.getObjGen();
  if (const auto found = decoded.find(key); found != decoded.end()) {
    // A cache hit still marks the current page short when the stream was cut the first time it was
    // decoded, even if that happened while reading an earlier page.
    if (decoded_short.count(key) > 0) page_short = true;
    return found->second;
  }
  bool whole = true;
  // Decoding stops at kMaxPageContentBytes and clears whole. If stream_bytes throws, nothing is
  // cached and the next call tries again.
  auto bytes = std::make_shared<const std::string>(stream_bytes(stream, kMaxPageContentBytes, *budget, &whole));
  decoded.emplace(key, bytes);
  if (!whole) {
    decoded_short.insert(key);
    page_short = true;
  }
  return bytes;
}

}  // namespace quorvel::pdf_ocr
