// What an open document keeps while it is read: qpdf's document, its pages, and the fonts, decoded streams and
// form counts read once for all pages (a part of the qpdf adapter: qpdf_document.h).
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/char_map.h"
#include "pdf/qpdf_document.h"
#include "pdf/reading_budget.h"
#include "pdf/text_font.h"

namespace quorvel::pdf_ocr {

struct PdfDocument::State {
  // Declared before the document, so that the document is released before the buffer it reads from; empty when
  // the document reads bytes its caller keeps.
  std::string file;
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  ReadingBudget* budget = nullptr;
  // Content streams that more than one page draws, found on first need.
  std::optional<std::set<QPDFObjGen>> shared_streams;
  // Shared content streams and forms, each decoded once for the whole document.
  std::map<QPDFObjGen, std::shared_ptr<const std::string>> decoded;
  // Content is parsed as a stream of a document of its own, so that qpdf's warnings about it are told apart from
  // warnings about the document's objects (such as a repeated dictionary key), which qpdf gives as it reads them.
  std::unique_ptr<QPDF> scratch_document;
  QPDF& scratch();

  // Fonts by object, each read once for the whole document.
  std::map<QPDFObjGen, std::shared_ptr<const TextFont>> fonts;
  // ToUnicode maps by stream and the highest code kept, each read once for the fonts that share it: hundreds
  // of fonts may name one large map, of which a simple font needs 256 codes.
  std::map<std::pair<QPDFObjGen, uint32_t>, std::shared_ptr<const CharMap>> to_unicode_maps;

  // Nothing when the font names no map stream. What the map keeps is charged as it is read; should the budget
  // run out, the map holds what was read before, and the exhausted budget stops the document.
  std::shared_ptr<const CharMap> to_unicode_map(QPDFObjectHandle stream, uint32_t highest);
  TextFont text_font(QPDFObjectHandle font);

  // Font tables by the object of their /Font dictionary, which most producers share among all pages.
  std::map<QPDFObjGen, FontTable> font_tables;
  // The resources of the page last asked about: the reading thread asks for a page's content, then its fonts.
  std::optional<std::pair<uint32_t, QPDFObjectHandle>> last_page_resources;
  QPDFObjectHandle resources_of_page(uint32_t index);

  // Nothing for a font that cannot be read: its text is then read as if no font were set. None either once the
  // budget is exhausted: the document then ends at its next check, and a font built now would only add to it.
  std::shared_ptr<const TextFont> font_of(QPDFObjectHandle font);
  // The fonts of a resource dictionary by name; empty when it has none.
  FontTable fonts_of(QPDFObjectHandle resources);

  const std::set<QPDFObjGen>& streams_of_several_pages();
  // A shared content stream or form decoded, once for the document; throws ReadingStopped as stream_bytes does.
  std::shared_ptr<const std::string> decoded_once(QPDFObjectHandle stream);
  // Decoded streams that did not decode to their end, and whether the page being read met one.
  std::set<QPDFObjGen> decoded_short;
  bool page_short = false;

  // Draws of forms, nested ones included, that one draw of a form makes, whatever their depth: for each form and
  // the resources its names fall back on (the page's), counted once and capped just past kMaxFormDrawsPerPage.
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, size_t> form_draw_totals;
};

}  // namespace quorvel::pdf_ocr
