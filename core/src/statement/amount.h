// Money texts printed on statements to signed cents, and cents back to text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::amount {

// The sign marker the text carried, if any.
enum class ExplicitSign : uint8_t { none, positive, negative };

struct ParsedAmount {
  int64_t cents = 0;  // already negated when the sign is negative
  ExplicitSign sign = ExplicitSign::none;
  bool operator==(const ParsedAmount&) const = default;
};

// Nothing when the text is not an amount.
[[nodiscard]] std::optional<ParsedAmount> parse_amount_cents(std::string_view text);
// "-1234.56": the plain decimal form of every export file.
[[nodiscard]] std::string format_cents_decimal(int64_t cents);
// "-$1,234.56": the dollar form of the reconciliation messages.
[[nodiscard]] std::string format_cents_usd(int64_t cents);

}  // namespace quorvel::amount
