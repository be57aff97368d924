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

// Tesseract often loses the narrow space between a month's abbreviation and its day ("Jan11" for "Jan 11"), and
// no date reads without it. A word that is exactly an English month's three letters (as printed: "Jan" or "JAN")
// followed by a day of one or two digits, and perhaps a comma, gets the space back.
inline std::string with_recognised_date_space(std::string_view word) {
  constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view day = word.size() > 3 ? word.substr(3) : std::string_view();
  if (day.ends_with(',')) day.remove_suffix(1);
  if (day.empty() || day.size() > 2 || !digit(day.front()) || !digit(day.back())) return std::string(word);
  const std::string month{lower(word[0]), lower(word[1]), lower(word[2])};
  for (std::string_view known : kMonths) {
    if (month == known) return std::string(word.substr(0, 3)) + " " + std::string(word.substr(3));
  }
  return std::string(word);
}

// A recognised word as the statement reader should see it: both of the above.
inline std::string recognised_word_text(std::string_view word) {
  return with_recognised_date_space(with_recognised_minus_signs(word));
}

}  // namespace quorvel::pdf_ocr
