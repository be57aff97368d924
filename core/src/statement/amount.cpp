// Reading money texts into exact signed cents and writing cents back as decimal and dollar texts.
#include "statement/amount.h"

#include <array>
#include <cstdint>
#include <optional>

#include "support/text.h"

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

uint64_t magnitude(int64_t cents) {
  return cents < 0 ? uint64_t{0} - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
}

std::string two_digits(uint64_t value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// A text of digits, commas and dots, with at most one leading "-", carries no suffix, parenthesis, currency
// mark or other sign to strip.
struct NumberShape {
  bool has_digit = false;
  bool plain = true;
};

// Per byte: 1 for a digit, 2 for a byte no plain number holds.
constexpr std::array<uint8_t, 256> kNumberByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (uint8_t& kind : kinds) kind = 2;
  for (char c = '0'; c <= '9'; ++c) kinds[static_cast<unsigned char>(c)] = 1;
  kinds[static_cast<unsigned char>(',')] = 0;
  kinds[static_cast<unsigned char>('.')] = 0;
  return kinds;
}();

NumberShape shape_of(std::string_view text) {
  uint8_t kinds = 0;
  for (size_t i = text.starts_with('-') ? 1 : 0; i < text.size(); ++i) {
    kinds |= kNumberByteKinds[static_cast<unsigned char>(text[i])];
  }
  return NumberShape{(kinds & 1) != 0, (kinds & 2) == 0};
}

// Whole units as plain digits or correctly placed thousands groups ("1,234,567", never "1,23" or "1 234"), then
// exactly two decimals after a dot ("45.0" and "45.000" are not money on a statement). Without a dot only a text
// that had a currency mark counts, since a bare integer is a reference or a count far more often than an amount.
// Nothing when the value leaves the 64-bit range.
std::optional<int64_t> number_cents(std::string_view text, bool had_currency) {
  int64_t units = 0;
  size_t group = 0;  // digits since the last comma
  bool comma_seen = false;
  size_t i = 0;
  for (; i < text.size() && text[i] != '.'; ++i) {
    const char c = text[i];
    if (text::is_ascii_digit(c)) {
      ++group;
      if (__builtin_mul_overflow(units, int64_t{10}, &units)) return std::nullopt;
      if (__builtin_add_overflow(units, int64_t{c - '0'}, &units)) return std::nullopt;
    } else if (c == ',') {
      const bool group_ok = comma_seen ? group == 3 : group >= 1 && group <= 3;
      if (!group_ok) return std::nullopt;
      group = 0;
      comma_seen = true;
    } else {
      return std::nullopt;
    }
  }
  if (comma_seen ? group != 3 : group == 0) return std::nullopt;
  int64_t cents_part = 0;
  if (i < text.size()) {
    const std::string_view fraction = text.substr(i + 1);
    if (fraction.size() != 2 || !text::is_ascii_digit(fraction[0]) || !text::is_ascii_digit(fraction[1])) {
      return std::nullopt;
    }
    cents_part = (fraction[0] - '0') * 10 + (fraction[1] - '0');
  } else if (!had_currency) {
    return std::nullopt;
  }
  int64_t value = 0;
  if (__builtin_mul_overflow(units, int64_t{100}, &value)) return std::nullopt;
  if (__builtin_add_overflow(value, cents_part, &value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ParsedAmount> parse_amount_cents(std::string_view input) {
  ExplicitSign sign = ExplicitSign::none;
  std::string_view text = text::trim(input);
  if (text.empty()) return std::nullopt;

  const NumberShape shape = shape_of(text);
  // Every amount has a digit; cells of words are turned away before any mark is looked for.
  if (!shape.has_digit) return std::nullopt;
  bool had_currency = false;
  if (shape.plain) {
    if (text.starts_with('-')) {
      text.remove_prefix(1);
      sign = ExplicitSign::negative;
    }
  } else {
    strip_credit_debit_suffix(text, sign);
    // Parentheses are read after the suffix, so "(45.00) CR" stays a debit.
    if (text.size() >= 3 && text.starts_with('(') && text.ends_with(')')) {
      text = text::trim(text.substr(1, text.size() - 2));
      sign = ExplicitSign::negative;
    }
    strip_leading_sign(text, sign);
    had_currency = strip_currency_prefix(text);
    strip_leading_sign(text, sign);  // "$-45.00" as well as "-$45.00"
    if (text.ends_with('-')) {
      text = text::trim(text.substr(0, text.size() - 1));
      sign = ExplicitSign::negative;
    } else if (text.ends_with(kMinusSign)) {
      text = text::trim(text.substr(0, text.size() - kMinusSign.size()));
      sign = ExplicitSign::negative;
    }
  }
  std::optional<int64_t> value = number_cents(text, had_currency);
  if (!value) return std::nullopt;
  if (sign == ExplicitSign::negative) *value = -*value;  // value >= 0, so this cannot overflow
  return ParsedAmount{*value, sign};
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
