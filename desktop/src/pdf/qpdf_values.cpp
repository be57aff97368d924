// The adapter's reading of qpdf's numbers and names.
#include "pdf/qpdf_values.h"

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/real_number_text.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

// A real is read through its text at single precision; text that is no finite float gives nullopt,
// as a non-number does.
std::optional<double> number_value(QPDFObjectHandle object) {
  if (object.isInteger()) return static_cast<double>(object.getIntValue());
  if (object.isReal()) return single_precision_value(object.getRealValue());
  return std::nullopt;
}

std::string name_of(QPDFObjectHandle object) {
  if (!object.isName()) return "";
  const std::string name = object.getName();
  // Keeps substr(1) from throwing on an empty name.
  return name.empty() ? name : name.substr(1);
}

}  // namespace quorvel::pdf_ocr::qpdf_adapter
