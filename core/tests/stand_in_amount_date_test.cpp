// Temporary stand-ins for the money and date readers until their module is merged; removed at that merge.
#include <charconv>
#include <string>

#include "amount.h"
#include "date.h"

namespace quorvel::amount {
std::string format_cents_decimal(int64_t cents) {
  // Negating in unsigned arithmetic gives kMin its magnitude 2^63 without signed overflow; for
  // example, −5 becomes 5.
  const uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::string out = cents < 0 ? "-" : "";
  out += std::to_string(magnitude / 100);
  out += '.';
  // Writes the tens digit of the cents, then the units digit, so 5 cents becomes "05" and −5
  // becomes "-0.05".
  out += static_cast<char>('0' + magnitude % 100 / 10);
  out += static_cast<char>('0' + magnitude % 10);
  return out;
}
}  // namespace quorvel::amount

namespace quorvel::date {
std::optional<SimpleDate> parse_full_date(std::string_view text) {
  // Only the exact ten-character YYYY-MM-DD shape is accepted; any other length or separator
  // position is rejected.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = 0, month = 0, day = 0;
  // Each piece must be consumed entirely by from_chars, so a stray letter such as in "2024-1a-01"
  // fails.
  if (std::from_chars(text.data(), text.data() + 4, year).ptr != text.data() + 4) return std::nullopt;
  if (std::from_chars(text.data() + 5, text.data() + 7, month).ptr != text.data() + 7) return std::nullopt;
  if (std::from_chars(text.data() + 8, text.data() + 10, day).ptr != text.data() + 10) return std::nullopt;
  // Only the ranges are checked here, not the length of each month.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return SimpleDate{year, static_cast<uint32_t>(month), static_cast<uint32_t>(day)};
}
}  // namespace quorvel::date
