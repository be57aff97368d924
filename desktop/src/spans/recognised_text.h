// What the recognisers' own habits call for in recognised text, and only there (the text layer says what it says).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "spans/pdf_spans.h"
#include "statement/date.h"
#include "statement/types.h"

namespace quorvel::pdf_ocr {

// Tesseract reads the minus sign of a printed amount ("−$3,023.11") as an em dash or a horizontal bar, which no
// amount reads, and at times as two dashes ("--$7,023.21"), which no amount reads either: the row would be lost
// without a word. Directly before "$" or a digit, a run of two or more dashes of any kind (hyphen-minus, en dash,
// em dash, horizontal bar, minus sign) is one "-", and so is a single em dash, horizontal bar or minus sign. A
// single en dash there is a range's dash and stays; every other dash stays as recognised.
inline std::string with_recognised_minus_signs(std::string_view word) {
  // The byte length of the dash at the start of `rest`, and whether it reads as a minus sign on its own.
  struct Dash {
    size_t length = 0;
    bool minus_alone = false;
  };
  const auto dash_at = [](std::string_view rest) -> Dash {
    if (rest.starts_with('-')) return {1, true};
    if (rest.starts_with("\xE2\x80\x93")) return {3, false};  // en dash
    if (rest.starts_with("\xE2\x80\x94")) return {3, true};   // em dash
    if (rest.starts_with("\xE2\x80\x95")) return {3, true};   // horizontal bar
    if (rest.starts_with("\xE2\x88\x92")) return {3, true};   // minus sign
    return {};
  };
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    size_t end = i;
    size_t dashes = 0;
    bool minus_alone = false;
    for (Dash dash = dash_at(word.substr(end)); dash.length > 0; dash = dash_at(word.substr(end))) {
      minus_alone = dash.minus_alone;
      end += dash.length;
      ++dashes;
    }
    if (dashes == 0) {
      out.push_back(word[i]);
      ++i;
      continue;
    }
    const bool before_amount = end < word.size() && (word[end] == '$' || (word[end] >= '0' && word[end] <= '9'));
    if (before_amount && (dashes > 1 || minus_alone)) {
      out.push_back('-');
    } else {
      out.append(word.substr(i, end - i));
    }
    i = end;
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

// Tesseract at times splits a month's name inside the word ("J anuary 1, 2024", "Dece mber 31", "S ept 5"), and
// no date reads without it: the statement's period is lost and every row falls back to the wrong year. Two
// neighbouring words of one line (same page and top, the gap between them under a character's height) whose
// joined text is a month's name, full or abbreviated, become one word when a day (one or two digits, perhaps with
// a comma) or a year (four digits) follows on that line. Spans from `first` on are looked at, in reading order.
inline void join_split_month_names(std::vector<types::PageSpan>& spans, size_t first) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto day_or_year = [&digits](std::string_view text) {
    if (text.ends_with(',')) text.remove_suffix(1);
    return digits(text) && (text.size() <= 2 || text.size() == 4);
  };
  const auto same_line = [](const types::PageSpan& left, const types::PageSpan& right) {
    const double gap = right.x - (left.x + left.width);
    return left.page == right.page && left.y == right.y && gap < std::max(left.height, right.height);
  };
  for (size_t i = first; i + 2 < spans.size(); ++i) {
    types::PageSpan& head = spans[i];
    const types::PageSpan& tail = spans[i + 1];
    const types::PageSpan& next = spans[i + 2];
    if (!same_line(head, tail) || next.page != head.page || next.y != head.y || !day_or_year(next.text)) continue;
    const std::string joined = head.text + tail.text;
    if (!date::month_name_to_num(joined)) continue;
    head.width = round2(std::max(head.width, tail.x + tail.width - head.x));
    head.height = std::max(head.height, tail.height);
    head.text = joined;
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
}

// A recognised word as the statement reader should see it: both of the above.
inline std::string recognised_word_text(std::string_view word) {
  return with_recognised_date_space(with_recognised_minus_signs(word));
}

}  // namespace quorvel::pdf_ocr
