// Calendar dates, the statement period and the readers of statement date texts.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::date {

// A real Gregorian date between 1900-01-01 and 2100-12-31; make one only through SimpleDate::create.
struct SimpleDate {
  int32_t year = 1900;
  uint32_t month = 1;
  uint32_t day = 1;

  [[nodiscard]] static std::optional<SimpleDate> create(int32_t year, uint32_t month, uint32_t day);
  // "YYYY-MM-DD".
  [[nodiscard]] std::string to_iso() const;
  auto operator<=>(const SimpleDate&) const = default;
};

struct StatementPeriod {
  SimpleDate start;
  SimpleDate end;
  bool operator==(const StatementPeriod&) const = default;
};

[[nodiscard]] std::optional<SimpleDate> parse_full_date(std::string_view text);
[[nodiscard]] std::optional<uint32_t> month_name_to_num(std::string_view token);
// A row date that may lack its year; the year is then inferred from the period, else default_year.
[[nodiscard]] std::optional<SimpleDate> parse_transaction_date(std::string_view text,
                                                               const std::optional<StatementPeriod>& period,
                                                               int32_t default_year);
// The text after the first n white-space-separated tokens, leading white space removed.
[[nodiscard]] std::string_view consume_n_tokens(std::string_view text, size_t n);

}  // namespace quorvel::date
