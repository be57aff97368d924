// What a page takes from the page tree: its box, its resources and its content streams (a part of the qpdf
// adapter: qpdf_document.h).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

#include "pdf/qpdf_document.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

[[nodiscard]] MediaBox page_media_box(QPDFObjectHandle page);
// The page's /Resources, or the nearest ancestor's; null when none has a dictionary.
[[nodiscard]] QPDFObjectHandle page_resources(QPDFObjectHandle page);
// The content streams of a page in order: /Contents as one stream, or the indirect streams of its array.
[[nodiscard]] std::vector<QPDFObjectHandle> content_streams(QPDFObjectHandle page);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
