// The adapter's reading of qpdf's numbers and names (a part of the qpdf adapter: qpdf_document.h).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <string>

namespace quorvel::pdf_ocr::qpdf_adapter {

// An integer or real as a 64-bit float (reals at single precision); nullopt for anything else.
[[nodiscard]] std::optional<double> number_value(QPDFObjectHandle object);
// A name's characters after the "/"; empty for anything else.
[[nodiscard]] std::string name_of(QPDFObjectHandle object);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
