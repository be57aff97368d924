// Reading money texts into exact signed cents and writing cents back as decimal and dollar texts.
#include "amount.h"

#include <optional>

#include "text.h"

namespace quorvel::amount {
namespace {

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212
constexpr std::string_view kEnDash = "\xE2\x80\x93";     // U+2013

// A leading "+" marks a credit; "-", the minus sign and the en dash mark a debit.
void strip_leading_sign(std::string_view& text, ExplicitSign& sign) {
  if (text.starts_with('+')) {
    text = text::trim(text.substr(1));
    sign = ExplicitSign::positive;
    return;
  }
  static constexpr std::string_view kMinusMarks[] = {"-", kMinusSign, kEnDash};
  for (std::string_view minus : kMinusMarks) {
    if (text::starts_with_quick(text, minus)) {
      text = text::trim(text.substr(minus.size()));
      sign = ExplicitSign::negative;
      return;
    }
  }
}

char ascii_upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares as if the text had been upper-cased first; the prefix holds no lower-case ASCII letter.
bool starts_with_upper(std::string_view text, std::string_view upper_prefix) {
  if (text.size() < upper_prefix.size()) return false;
  for (size_t i = 0; i < upper_prefix.size(); ++i) {
    if (ascii_upper_char(text[i]) != upper_prefix[i]) return false;
  }
  return true;
}

// "CR"/"DR" in any letter case; "ACR" is left alone because it is a word ending, not a credit mark.
void strip_credit_debit_suffix(std::string_view& text, ExplicitSign& sign) {
  if (text.size() < 3) return;
  const std::string_view tail = text.substr(text.size() - 3);
  if (starts_with_upper(tail.substr(1), "CR") && ascii_upper_char(tail[0]) != 'A') {
    text = text::trim(text.substr(0, text.size() - 2));
    sign = ExplicitSign::positive;
  } else if (starts_with_upper(tail.substr(1), "DR")) {
    text = text::trim(text.substr(0, text.size() - 2));
    sign = ExplicitSign::negative;
  }
}

// At most one prefix goes, so "USD $5.00" keeps its dollar sign and is rejected later.
bool strip_currency_prefix(std::string_view& text) {
  static constexpr std::string_view kPrefixes[] = {"USD", "CAD", "GBP", "EUR", "$", "\xE2\x82\xAC", "\xC2\xA3"};
  for (std::string_view prefix : kPrefixes) {
    if (starts_with_upper(text, prefix)) {
      text = text::trim(text.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

// Whole units are plain digits or correctly placed thousands groups: "1,234,567", never "1,23" or "1 234".
bool is_valid_whole_units(std::string_view whole) {
  if (whole.empty()) return false;
  if (whole.find(',') == std::string_view::npos) return text::all_ascii_digits(whole);
  bool first = true;
  while (true) {
    const size_t comma = whole.find(',');
    const std::string_view group = whole.substr(0, comma);
    const bool size_ok = first ? (group.size() >= 1 && group.size() <= 3) : group.size() == 3;
    if (!size_ok || !text::all_ascii_digits(group)) return false;
    if (comma == std::string_view::npos) return true;
    whole.remove_prefix(comma + 1);
    first = false;
  }
}

// The value of validated whole units, thousands separators skipped; nothing when it leaves the 64-bit range.
std::optional<int64_t> whole_units_value(std::string_view whole) {
  int64_t units = 0;
  for (char c : whole) {
    if (!text::is_ascii_digit(c)) continue;
    if (__builtin_mul_overflow(units, int64_t{10}, &units)) return std::nullopt;
    if (__builtin_add_overflow(units, int64_t{c - '0'}, &units)) return std::nullopt;
  }
  return units;
}

uint64_t magnitude(int64_t cents) {
  return cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
}

std::string two_digits(uint64_t value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::optional<ParsedAmount> parse_amount_cents(std::string_view input) {
  ExplicitSign sign = ExplicitSign::none;
  std::string_view text = text::trim(input);
  if (text.empty()) return std::nullopt;

  strip_credit_debit_suffix(text, sign);
  // Parentheses are read after the suffix, so "(45.00) CR" stays a debit.
  if (text.size() >= 3 && text.starts_with('(') && text.ends_with(')')) {
    text = text::trim(text.substr(1, text.size() - 2));
    sign = ExplicitSign::negative;
  }
  strip_leading_sign(text, sign);
  const bool had_currency = strip_currency_prefix(text);
  strip_leading_sign(text, sign);  // "$-45.00" as well as "-$45.00"
  if (text.ends_with('-')) {
    text = text::trim(text.substr(0, text.size() - 1));
    sign = ExplicitSign::negative;
  } else if (text.ends_with(kMinusSign)) {
    text = text::trim(text.substr(0, text.size() - kMinusSign.size()));
    sign = ExplicitSign::negative;
  }
  if (text.empty()) return std::nullopt;

  std::string_view whole = text;
  int64_t cents_part = 0;
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.find('.') != std::string_view::npos) return std::nullopt;
    // Exactly two decimals: "45.0" and "45.000" are not money on a statement.
    if (fraction.size() != 2 || !text::all_ascii_digits(fraction)) return std::nullopt;
    whole = text.substr(0, dot);
    cents_part = (fraction[0] - '0') * 10 + (fraction[1] - '0');
  } else if (!had_currency) {
    // A bare integer is a reference or a count far more often than an amount.
    return std::nullopt;
  }
  if (!is_valid_whole_units(whole)) return std::nullopt;

  const std::optional<int64_t> units = whole_units_value(whole);
  if (!units) return std::nullopt;
  int64_t value = 0;
  if (__builtin_mul_overflow(*units, int64_t{100}, &value)) return std::nullopt;
  if (__builtin_add_overflow(value, cents_part, &value)) return std::nullopt;
  if (sign == ExplicitSign::negative) value = -value;  // value >= 0, so this cannot overflow
  return ParsedAmount{value, sign};
}

std::string format_cents_decimal(int64_t cents) {
  const uint64_t m = magnitude(cents);
  std::string out = cents < 0 ? "-" : "";
  out += std::to_string(m / 100);
  out += '.';
  out += two_digits(m % 100);
  return out;
}

std::string format_cents_usd(int64_t cents) {
  const uint64_t m = magnitude(cents);
  const std::string units = std::to_string(m / 100);
  std::string out = cents < 0 ? "-$" : "$";
  for (size_t i = 0; i < units.size(); ++i) {
    if (i > 0 && (units.size() - i) % 3 == 0) out += ',';
    out += units[i];
  }
  out += '.';
  out += two_digits(m % 100);
  return out;
}

}  // namespace quorvel::amount
