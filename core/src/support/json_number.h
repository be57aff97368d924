// Locale-free conversions between decimal number text and double, exact in both directions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::json {

// Reads a number in JSON grammar ("-12.5e3") as the nearest double (ties to even). Nothing when the text is
// not a JSON number or its value is too large to be finite.
[[nodiscard]] std::optional<double> parse_double(std::string_view number_text);

// The shortest decimal text that reads back (through parse_double) to exactly the same double. Values whose
// decimal exponent lies in [-5, 16) are written in positional form and always carry a fraction ("12.0",
// "0.00015", "-0.0"); others in exponent form ("1e16", "1.5e-7"). Non-finite values have no JSON form and
// are written as "null".
[[nodiscard]] std::string format_double(double value);

}  // namespace quorvel::json
