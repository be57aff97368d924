// A font dictionary read into the FontSource that text_font.h makes a font of (a part of the qpdf adapter:
// qpdf_document.h).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <string>

#include "pdf/reading_budget.h"
#include "pdf/text_font.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

// Everything but the ToUnicode map, which the document reads once for all the fonts that share it.
[[nodiscard]] FontSource font_source(QPDFObjectHandle font, ReadingBudget& budget);

// A ToUnicode map's or embedded encoding's program, or nothing when it is missing, too large or cannot be decoded.
[[nodiscard]] std::string font_map_program(QPDFObjectHandle stream, ReadingBudget& budget);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
