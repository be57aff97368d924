// A real number of PDF syntax, read from its text without the process locale.
#include "pdf/real_number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quorvel::pdf_ocr {

std::optional<double> single_precision_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return static_cast<double>(value);
}

}  // namespace quorvel::pdf_ocr
