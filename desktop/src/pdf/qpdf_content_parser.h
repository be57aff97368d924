// Content split into operations by qpdf's full parser, which recovers from damage the plain splitter refuses (a
// part of the qpdf adapter: qpdf_document.h).
#pragma once

#include <qpdf/QPDF.hh>

#include <string_view>

#include "pdf/content_operations.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

// Delivers the operations of `content` to `visitor`, parsed as a stream of `scratch`: a document of its own, so
// that undecodable filters of the document's streams never reach the parser, and so that qpdf's warnings about
// the content are told apart from those about the document's objects. Throws what the parser throws.
void parse_full_content(QPDF& scratch, std::string_view content, OperationVisitor& visitor);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
