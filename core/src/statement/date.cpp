// Calendar dates and the readers of statement date texts, with the year of a year-less row date inferred.
#include "statement/date.h"

#include <array>
#include <charconv>
#include <system_error>

#include "support/text.h"

namespace quorvel::date {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 and 2100 are not.
bool is_leap_year(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Expects month 1 to 12; any other value falls to the default of 31. SimpleDate::create checks the
// month range before calling this.
uint32_t days_in_month(int32_t year, uint32_t month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 31;
  }
}

// An optional sign, then one or more ASCII digits; nothing when the value does not fit the target type.
template <class Int>
std::optional<Int> read_integer(std::string_view piece, bool allow_minus) {
  // Only one "+" is removed, so "++5" fails in from_chars. "+-5" is always refused, and "-5" is
  // refused unless allow_minus is set.
  const bool had_plus = piece.starts_with('+');
  if (had_plus) piece.remove_prefix(1);
  if (piece.starts_with('-') && (had_plus || !allow_minus)) return std::nullopt;
  Int value = 0;
  // An empty piece, trailing junk or a value outside Int fails here. For example, "99999999999"
  // does not fit uint32_t.
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

std::optional<uint32_t> read_unsigned(std::string_view piece) { return read_integer<uint32_t>(piece, false); }
std::optional<int32_t> read_signed(std::string_view piece) { return read_integer<int32_t>(piece, true); }

// Two-digit years always mean 2000 to 2099; negative years are no dates at all.
std::optional<int32_t> full_year(int32_t year) {
  if (year < 0) return std::nullopt;
  // "24" becomes 2024 and "99" becomes 2099. "150" stays 150, which SimpleDate::create then
  // refuses because it is below 1900.
  return year < 100 ? year + 2000 : year;
}

// Up to `Capacity` pieces of a text; `count` goes one past the capacity when more pieces follow, which tells
// "exactly N" from "more than N" without keeping the rest.
template <size_t Capacity>
struct Pieces {
  std::array<std::string_view, Capacity> items{};
  size_t count = 0;

  void add(std::string_view piece) {
    // With Capacity 3, a fourth piece is not stored but raises count to 4. A fifth piece changes
    // nothing, so count never passes Capacity + 1.
    if (count < Capacity) items[count] = piece;
    if (count <= Capacity) ++count;
  }
};

// Pieces between runs of Unicode white space (and commas, when asked), empty pieces dropped.
template <size_t Capacity>
Pieces<Capacity> split_words(std::string_view text, bool comma_separates) {
  Pieces<Capacity> words;
  size_t start = 0;
  size_t offset = 0;
  // Scanning stops once a piece beyond the capacity has been seen, so a long text is not walked to
  // its end.
  while (offset < text.size() && words.count <= Capacity) {
    const text::Decoded d = text::decode_utf8(text, offset);
    const bool separator = text::is_unicode_whitespace(d.code_point) || (comma_separates && d.code_point == ',');
    if (separator) {
      // Two separators in a row give offset == start here, so no empty piece is added.
      if (offset > start) words.add(text.substr(start, offset - start));
      start = offset + d.length;
    }
    offset += d.length;
  }
  // Adds the piece after the last separator, or the whole text when it has no separator.
  if (offset > start && words.count <= Capacity) words.add(text.substr(start, offset - start));
  return words;
}

template <size_t Capacity>
Pieces<Capacity> split_keep_empty(std::string_view text, char separator) {
  Pieces<Capacity> pieces;
  while (pieces.count <= Capacity) {
    const size_t at = text.find(separator);
    // When no separator is left, at is npos, so substr takes the rest. "1//2" gives three pieces,
    // "1", "" and "2".
    pieces.add(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return pieces;
}

bool is_comma_or_dot(char c) { return c == ',' || c == '.'; }

std::string_view clean_date_text(std::string_view text) {
  text = text::trim(text);
  while (!text.empty() && is_comma_or_dot(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_comma_or_dot(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<SimpleDate> parse_iso(std::string_view text) {
  // The caller has already checked a length of 10 with dashes at positions 4 and 7. "2024-01-15"
  // reads as 2024, "01" and "15".
  const std::optional<int32_t> year = read_signed(text.substr(0, 4));
  const std::optional<uint32_t> month = read_unsigned(text.substr(5, 2));
  const std::optional<uint32_t> day = read_unsigned(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  return SimpleDate::create(*year, *month, *day);
}

// Month first unless the first piece is a four-character year; there is no day-first reading.
std::optional<SimpleDate> parse_numeric(const std::array<std::string_view, 3>& pieces) {
  // The caller passes only all-digit pieces. "2024/1/15" is read year-first, "01/15/24" becomes
  // 2024-01-15, and "15/01/2024" fails because 15 is not a month.
  const std::optional<int32_t> first = read_signed(pieces[0]);
  const std::optional<uint32_t> second = read_unsigned(pieces[1]);
  const std::optional<int32_t> third = read_signed(pieces[2]);
  if (!first || !second || !third) return std::nullopt;
  // The pieces are plain digits, so first and third are never negative here.
  if (pieces[0].size() == 4) return SimpleDate::create(*first, *second, static_cast<uint32_t>(*third));
  const std::optional<int32_t> year = full_year(*third);
  if (!year) return std::nullopt;
  return SimpleDate::create(*year, static_cast<uint32_t>(*first), *second);
}

// "MM/DD/YYYY", the commonest row date, read without splitting it into pieces.
bool is_slashed_month_day_year(std::string_view text) {
  // Checks only the fixed positions: two digits, slash, two digits, slash, four digits.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!text::is_ascii_digit(text[i])) return false;
  }
  return true;
}

// The caller passes digits only, and at most four of them, so the value stays small.
uint32_t digits_value(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

std::optional<SimpleDate> parse_month_name(std::string_view text) {
  // Commas also separate here, so "Jan 15, 2024" gives "Jan", "15" and "2024". A fourth word makes
  // count 4, and the text is rejected.
  const Pieces<3> tokens = split_words<3>(text, true);
  if (tokens.count != 3) return std::nullopt;
  const std::optional<uint32_t> month = month_name_to_num(tokens.items[0]);
  const std::optional<uint32_t> day = read_unsigned(tokens.items[1]);
  const std::optional<int32_t> year = read_signed(tokens.items[2]);
  if (!month || !day || !year) return std::nullopt;
  const std::optional<int32_t> full = full_year(*year);
  if (!full) return std::nullopt;
  return SimpleDate::create(*full, *month, *day);
}

// The period's ends decide; a month outside it goes to the nearer end, a tie to the start year.
int32_t infer_year(uint32_t month, const std::optional<StatementPeriod>& period, int32_t default_year) {
  // Example for a period from 2023-11-20 to 2024-01-10. Month 12 is on or after 11, so 2023. Month
  // 1 is on or before 1, so 2024. Month 3 is 8 months from the start and 2 from the end, so 2024.
  // Month 6 is 5 and 5, a tie, so 2023.
  if (!period) return default_year;
  const int32_t y1 = period->start.year;
  const int32_t y2 = period->end.year;
  const uint32_t m1 = period->start.month;
  const uint32_t m2 = period->end.month;
  // Within a one-year period the month never changes the year. Only the two end years are used,
  // whatever the period's length.
  if (y1 == y2) return y1;
  if (month >= m1) return y1;
  if (month <= m2) return y2;
  // Reached only when m2 < month < m1, so neither unsigned difference can wrap.
  return (m1 - month) > (month - m2) ? y2 : y1;
}

bool is_one_or_two_digits(std::string_view text) {
  // Passing this means read_unsigned cannot fail on the text, which lets callers dereference its
  // result directly.
  return (text.size() == 1 || text.size() == 2) && text::all_ascii_digits(text);
}

}  // namespace

std::optional<SimpleDate> SimpleDate::create(int32_t year, uint32_t month, uint32_t day) {
  // The month is checked before days_in_month, so that function only sees 1 to 12. 2023-02-29 and
  // 2100-02-29 fail at the next line.
  if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > days_in_month(year, month)) return std::nullopt;
  SimpleDate date;
  date.year = year;
  date.month = month;
  date.day = day;
  return date;
}

namespace {

// The decimal digits of the value, with leading zeros up to the width.
void append_padded(std::string& out, uint32_t value, size_t width) {
  // Ten bytes hold any uint32_t. The do-while writes "0" for zero instead of an empty text.
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  if (count < width) out.append(width - count, '0');
  while (count > 0) out.push_back(digits[--count]);
}

}  // namespace

std::string SimpleDate::to_iso() const {
  // Every date made by create takes this fixed-width path.
  if (year >= 0 && year <= 9999 && month <= 99 && day <= 99) {
    const auto y = static_cast<uint32_t>(year);
    const char iso[10] = {static_cast<char>('0' + y / 1000),     static_cast<char>('0' + y / 100 % 10),
                          static_cast<char>('0' + y / 10 % 10),  static_cast<char>('0' + y % 10),
                          '-',
                          static_cast<char>('0' + month / 10),  static_cast<char>('0' + month % 10),
                          '-',
                          static_cast<char>('0' + day / 10),    static_cast<char>('0' + day % 10)};
    return std::string(iso, sizeof iso);
  }
  // Fields wider than the fixed form are written in full. For example, month 123 gives "123"
  // instead of being cut to two digits.
  std::string iso;
  iso.reserve(10);
  append_padded(iso, static_cast<uint32_t>(year), 4);
  iso.push_back('-');
  append_padded(iso, month, 2);
  iso.push_back('-');
  append_padded(iso, day, 2);
  return iso;
}

std::optional<uint32_t> month_name_to_num(std::string_view token) {
  while (token.ends_with('.')) token.remove_suffix(1);
  struct Name {
    std::string_view text;
    uint32_t month;
  };
  // Only these spellings are accepted. "Sept" matches, but "Septem" or a misspelt name gives
  // nothing.
  static constexpr Name kNames[] = {
      {"jan", 1},  {"january", 1},  {"feb", 2},  {"february", 2}, {"mar", 3},   {"march", 3},
      {"apr", 4},  {"april", 4},    {"may", 5},  {"jun", 6},      {"june", 6},  {"jul", 7},
      {"july", 7}, {"aug", 8},      {"august", 8}, {"sep", 9},    {"sept", 9},  {"september", 9},
      {"oct", 10}, {"october", 10}, {"nov", 11}, {"november", 11}, {"dec", 12}, {"december", 12},
  };
  for (const Name& name : kNames) {
    if (text::equals_ascii_lower(token, name.text)) return name.month;
  }
  return std::nullopt;
}

std::optional<SimpleDate> parse_full_date(std::string_view input) {
  // White space uncovered by removing the commas and dots is kept: "01/15/2024 ," is no date.
  const std::string_view text = clean_date_text(input);
  if (text.empty()) return std::nullopt;
  // "2024-1-15" is one character short, so it skips this path. It is then read through the dash
  // pieces as 2024-01-15.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') return parse_iso(text);
  if (is_slashed_month_day_year(text)) {
    // Four digits are rarely below 100. "01/15/0024" gives 24, which becomes 2024.
    const uint32_t year = digits_value(text.substr(6, 4));
    return SimpleDate::create(static_cast<int32_t>(year < 100 ? year + 2000 : year), digits_value(text.substr(0, 2)),
                              digits_value(text.substr(3, 2)));
  }
  // A slash wins over a dash. "01/15-2024" splits into "01" and "15-2024", which are not numeric,
  // and ends in the month-name reader.
  const char separator = text.find('/') != std::string_view::npos   ? '/'
                         : text.find('-') != std::string_view::npos ? '-'
                                                                    : '\0';
  if (separator != '\0') {
    const Pieces<3> pieces = split_keep_empty<3>(text, separator);
    bool numeric = pieces.count == 3;
    for (size_t i = 0; i < 3 && numeric; ++i) numeric = text::all_ascii_digits(pieces.items[i]);
    // Pieces that are not all digits, or a count other than three, fall through to the month-name
    // reading.
    if (numeric) return parse_numeric(pieces.items);
  }
  return parse_month_name(text);
}

std::optional<SimpleDate> parse_transaction_date(std::string_view input,
                                                 const std::optional<StatementPeriod>& period,
                                                 int32_t default_year) {
  // A text that holds its own year is always read that way, and the period is not consulted.
  if (const std::optional<SimpleDate> full = parse_full_date(input)) return full;
  const std::string_view text = text::trim(input);

  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    const std::string_view month_text = text.substr(0, slash);
    const std::string_view day_text = text.substr(slash + 1);
    // "1/15" takes this path. "13/15/2024" does not, because "15/2024" is not one or two digits.
    if (is_one_or_two_digits(month_text) && is_one_or_two_digits(day_text)) {
      const uint32_t month = *read_unsigned(month_text);
      // A month the inferred year cannot hold ends here with nothing. The month-name reading is
      // not tried.
      return SimpleDate::create(infer_year(month, period, default_year), month, *read_unsigned(day_text));
    }
  }

  // Commas do not separate here. "Jan,15" is one word and fails, while "Jan 15," keeps its comma
  // until the next lines.
  const Pieces<2> tokens = split_words<2>(text, false);
  // "Jan 15 2024" has three words and is refused, since parse_full_date has already turned that
  // text down.
  if (tokens.count != 2) return std::nullopt;
  const std::optional<uint32_t> month = month_name_to_num(tokens.items[0]);
  if (!month) return std::nullopt;
  std::string_view day_text = tokens.items[1];
  while (day_text.ends_with(',')) day_text.remove_suffix(1);
  if (!is_one_or_two_digits(day_text)) return std::nullopt;
  return SimpleDate::create(infer_year(*month, period, default_year), *month, *read_unsigned(day_text));
}

std::string_view consume_n_tokens(std::string_view text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // For "  a b  c" with n = 2 the result is "c". With n = 0 only leading white space goes.
    text = text::trim_start(text);
    size_t offset = 0;
    while (offset < text.size()) {
      const text::Decoded d = text::decode_utf8(text, offset);
      if (text::is_unicode_whitespace(d.code_point)) break;
      offset += d.length;
    }
    // A token that runs to the end leaves nothing after it, so the result is empty.
    if (offset >= text.size()) return {};
    text.remove_prefix(offset);
  }
  return text::trim_start(text);
}

}  // namespace quorvel::date
