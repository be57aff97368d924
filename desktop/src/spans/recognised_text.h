// What the recognisers' own habits call for in recognised text, and only there (the text layer says what it says).
#pragma once

#include <string>
#include <string_view>

namespace quorvel::pdf_ocr {

// Tesseract reads the minus sign of a printed amount ("−$3,023.11") as an em dash or a horizontal bar, which no
// amount reads; directly before "$" or a digit either one becomes "-". Every other dash stays as recognised.
inline std::string with_recognised_minus_signs(std::string_view word) {
  constexpr std::string_view kEmDash = "\xE2\x80\x94";
  constexpr std::string_view kHorizontalBar = "\xE2\x80\x95";
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    const std::string_view rest = word.substr(i);
    if ((rest.starts_with(kEmDash) || rest.starts_with(kHorizontalBar)) && rest.size() > 3 &&
        (rest[3] == '$' || (rest[3] >= '0' && rest[3] <= '9'))) {
      out.push_back('-');
      i += 3;
      continue;
    }
    out.push_back(word[i]);
    ++i;
  }
  return out;
}

}  // namespace quorvel::pdf_ocr
