// A real number of PDF syntax, read from its text without the process locale.
#pragma once

#include <optional>
#include <string_view>

namespace quorvel::pdf_ocr {

// The value at single precision, widened; nullopt for text that is not a finite real.
[[nodiscard]] std::optional<double> single_precision_value(std::string_view text);

}  // namespace quorvel::pdf_ocr
