// Decimal text to double and back without the C library's locale-dependent routines.
#include "support/json_number.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace quorvel::json {
namespace {

// Unsigned big integer, 32-bit limbs, least significant first, no leading zero limbs.
struct BigInt {
  std::vector<uint32_t> limbs;

  bool is_zero() const { return limbs.empty(); }

  void trim() {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }

  void multiply_add(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs) {
      const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    trim();
  }

  void multiply_pow(uint32_t base, uint32_t base_pow_chunk, int chunk, int64_t exponent) {
    while (exponent >= chunk) {
      multiply_add(base_pow_chunk, 0);
      exponent -= chunk;
    }
    uint32_t rest = 1;
    for (int64_t i = 0; i < exponent; ++i) rest *= base;
    multiply_add(rest, 0);
  }

  void shift_left(int64_t bits) {
    if (is_zero() || bits <= 0) return;
    const size_t whole = static_cast<size_t>(bits / 32);
    const unsigned part = static_cast<unsigned>(bits % 32);
    if (part != 0) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs) {
        const uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs.push_back(carry);
    }
    limbs.insert(limbs.begin(), whole, 0);
  }

  void shift_right_one() {
    for (size_t i = 0; i < limbs.size(); ++i) {
      const uint32_t carry = i + 1 < limbs.size() ? (limbs[i + 1] & 1U) << 31 : 0;
      limbs[i] = (limbs[i] >> 1) | carry;
    }
    trim();
  }

  int64_t bit_length() const {
    if (is_zero()) return 0;
    uint32_t top = limbs.back();
    int64_t bits = static_cast<int64_t>(limbs.size() - 1) * 32;
    while (top != 0) {
      ++bits;
      top >>= 1;
    }
    return bits;
  }

  bool bit(int64_t index) const {
    const size_t limb = static_cast<size_t>(index / 32);
    return limb < limbs.size() && ((limbs[limb] >> (index % 32)) & 1U) != 0;
  }

  // Divides in place by a small divisor and returns the remainder.
  uint32_t divide_small(uint32_t divisor) {
    uint64_t remainder = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
      const uint64_t current = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
  }
};

int compare(const BigInt& a, const BigInt& b) {
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

// a -= b, where a >= b.
void subtract(BigInt& a, const BigInt& b) {
  int64_t borrow = 0;
  for (size_t i = 0; i < a.limbs.size(); ++i) {
    int64_t difference = static_cast<int64_t>(a.limbs[i]) - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
    borrow = difference < 0 ? 1 : 0;
    if (difference < 0) difference += int64_t{1} << 32;
    a.limbs[i] = static_cast<uint32_t>(difference);
  }
  a.trim();
}

// The powers of ten that are exact doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Rounds quotient * 2^-scale (plus a nonzero tail when `inexact`) to the nearest double, ties to even.
double round_to_double(uint64_t quotient, int64_t scale, bool inexact) {
  int64_t length = 0;
  for (uint64_t q = quotient; q != 0; q >>= 1) ++length;
  // Bit j of the quotient weighs 2^(j - scale); bits below 2^-1074 (or below the 53 leading ones) are dropped.
  int64_t dropped = length - 53;
  if (scale - 1074 > dropped) dropped = scale - 1074;
  if (dropped <= 0) return std::ldexp(static_cast<double>(quotient), static_cast<int>(-scale));
  if (dropped > 64) return 0.0;
  const uint64_t kept = dropped == 64 ? 0 : quotient >> dropped;
  const uint64_t rest = dropped == 64 ? quotient : quotient & ((uint64_t{1} << dropped) - 1);
  const uint64_t half = uint64_t{1} << (dropped - 1);
  uint64_t mantissa = kept;
  if (rest > half || (rest == half && (inexact || (kept & 1U) != 0))) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(dropped - scale));
}

// The double nearest to digits * 10^exponent; digits holds only '0'..'9' and is not empty.
double decimal_to_double(std::string_view digits, int64_t exponent) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits == "0") return 0.0;
  const int64_t magnitude = static_cast<int64_t>(digits.size()) + exponent;  // digits before the point
  if (magnitude > 310) return std::numeric_limits<double>::infinity();
  if (magnitude < -330) return 0.0;

  if (digits.size() <= 15 && exponent >= -22 && exponent <= 22) {
    // Both factors are exact doubles, so one correctly rounded operation gives the nearest double.
    uint64_t mantissa = 0;
    for (char c : digits) mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    const double m = static_cast<double>(mantissa);
    return exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
  }

  // More digits than these can never change the rounding; a nonzero tail is kept as one trailing 1.
  constexpr size_t kMaxDigits = 800;
  std::string kept;
  if (digits.size() > kMaxDigits) {
    kept.assign(digits.substr(0, kMaxDigits));
    exponent += static_cast<int64_t>(digits.size() - kMaxDigits);
    if (digits.substr(kMaxDigits).find_first_not_of('0') != std::string_view::npos) {
      kept.push_back('1');
      exponent -= 1;
    }
    digits = kept;
  }
  BigInt numerator;
  for (char c : digits) numerator.multiply_add(10, static_cast<uint32_t>(c - '0'));

  if (exponent >= 0) {
    numerator.multiply_pow(10, 1000000000U, 9, exponent);
    const int64_t length = numerator.bit_length();
    if (length <= 64) {
      uint64_t value = 0;
      for (size_t i = numerator.limbs.size(); i-- > 0;) value = (value << 32) | numerator.limbs[i];
      return round_to_double(value, 0, false);
    }
    uint64_t top = 0;
    for (int64_t i = length - 1; i >= length - 64; --i) top = (top << 1) | (numerator.bit(i) ? 1U : 0U);
    bool inexact = false;
    for (int64_t i = 0; i < length - 64 && !inexact; ++i) inexact = numerator.bit(i);
    return round_to_double(top, -(length - 64), inexact);
  }

  BigInt denominator;
  denominator.limbs.push_back(1);
  denominator.multiply_pow(10, 1000000000U, 9, -exponent);
  // Scale so that the quotient falls in [2^62, 2^64).
  const int64_t scale = 63 + denominator.bit_length() - numerator.bit_length();
  if (scale >= 0) {
    numerator.shift_left(scale);
  } else {
    denominator.shift_left(-scale);
  }
  uint64_t quotient = 0;
  BigInt shifted = denominator;
  shifted.shift_left(63);
  for (int bit = 63; bit >= 0; --bit, shifted.shift_right_one()) {
    if (compare(numerator, shifted) >= 0) {
      subtract(numerator, shifted);
      quotient |= uint64_t{1} << bit;
    }
  }
  return round_to_double(quotient, scale, !numerator.is_zero());
}

// The exact decimal expansion of a finite positive double: value = 0.digits * 10^point.
struct Decimal {
  std::string digits;
  int64_t point = 0;
};

// The exact decimal expansion of number * 2^exponent (number > 0).
Decimal exact_decimal(uint64_t number_bits, int64_t exponent) {
  BigInt number;
  number.limbs = {static_cast<uint32_t>(number_bits), static_cast<uint32_t>(number_bits >> 32)};
  number.trim();
  int64_t decimal_exponent = 0;
  if (exponent >= 0) {
    number.shift_left(exponent);
  } else {
    // n * 2^e = n * 5^-e * 10^e
    number.multiply_pow(5, 1220703125U, 13, -exponent);
    decimal_exponent = exponent;
  }
  std::string reversed;
  while (!number.is_zero()) {
    uint32_t chunk = number.divide_small(1000000000U);
    for (int i = 0; i < 9; ++i) {
      reversed.push_back(static_cast<char>('0' + chunk % 10));
      chunk /= 10;
    }
  }
  while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
  Decimal out;
  size_t trailing_zeros = 0;
  while (trailing_zeros < reversed.size() && reversed[trailing_zeros] == '0') ++trailing_zeros;
  out.digits.assign(reversed.rbegin(), reversed.rend() - static_cast<std::ptrdiff_t>(trailing_zeros));
  out.point = static_cast<int64_t>(reversed.size()) + decimal_exponent;
  return out;
}

// Compares two positive decimals without trailing zeros.
int compare(const Decimal& a, const Decimal& b) {
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  const int order = a.digits.compare(b.digits);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Rounds to at most `precision` significant digits, ties to even, without trailing zeros.
Decimal round_decimal(const Decimal& exact, size_t precision) {
  Decimal out = exact;
  if (out.digits.size() > precision) {
    const char next = out.digits[precision];
    const bool tail = out.digits.find_first_not_of('0', precision + 1) != std::string::npos;
    out.digits.resize(precision);
    const bool odd = ((out.digits.back() - '0') % 2) != 0;
    if (next > '5' || (next == '5' && (tail || odd))) {
      size_t i = out.digits.size();
      while (i > 0 && out.digits[i - 1] == '9') out.digits[--i] = '0';
      if (i == 0) {
        out.digits.insert(out.digits.begin(), '1');
        out.digits.pop_back();
        out.point += 1;
      } else {
        out.digits[i - 1] = static_cast<char>(out.digits[i - 1] + 1);
      }
    }
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

std::string render(bool negative, const Decimal& d) {
  std::string out = negative ? "-" : "";
  const int64_t exponent = d.point - 1;
  const auto size = static_cast<int64_t>(d.digits.size());
  if (exponent >= -5 && exponent < 16) {
    if (d.point <= 0) {
      out += "0.";
      out.append(static_cast<size_t>(-d.point), '0');
      out += d.digits;
    } else if (d.point >= size) {
      out += d.digits;
      out.append(static_cast<size_t>(d.point - size), '0');
      out += ".0";
    } else {
      out.append(d.digits, 0, static_cast<size_t>(d.point));
      out += '.';
      out.append(d.digits, static_cast<size_t>(d.point), std::string::npos);
    }
    return out;
  }
  out += d.digits[0];
  if (size > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  out += 'e';
  out += std::to_string(exponent);
  return out;
}

// The common case of modest magnitudes: scale by an exact power of ten, round to p digits in double arithmetic
// and keep the first candidate that reads back exactly. Any candidate found reads back, and a candidate of the
// shortest length is found except in contrived ties, where the exact method would give one digit fewer.
std::optional<Decimal> shortest_by_scaling(double value) {
  if (!(value >= 1e-5 && value < 1e15)) return std::nullopt;
  int decimal_exponent = 0;  // about floor(log10(value)); the rounding below tolerates one off
  if (value >= 1) {
    while (decimal_exponent < 15 && value >= kPowers[decimal_exponent + 1]) ++decimal_exponent;
  } else {
    decimal_exponent = -1;
    while (decimal_exponent > -7 && value * kPowers[-decimal_exponent] < 1) --decimal_exponent;
  }
  for (int precision = 1; precision <= 15; ++precision) {
    const int shift = precision - 1 - decimal_exponent;  // within [-14, 21]
    const double scaled = shift >= 0 ? value * kPowers[shift] : value / kPowers[-shift];
    std::string digits = std::to_string(static_cast<uint64_t>(std::round(scaled)));
    int64_t exponent = -shift;
    while (digits.size() > 1 && digits.back() == '0') {
      digits.pop_back();
      ++exponent;
    }
    if (digits != "0" && decimal_to_double(digits, exponent) == value) {
      Decimal out;
      out.point = static_cast<int64_t>(digits.size()) + exponent;
      out.digits = std::move(digits);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  size_t i = 0;
  const auto digit_at = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  if (!digit_at(i)) return std::nullopt;
  // Runs of digits are copied at once: span lists hold hundreds of thousands of numbers.
  const auto append_digit_run = [&](std::string& out) {
    const size_t start = i;
    while (digit_at(i)) ++i;
    out.append(text.substr(start, i - start));
    return i - start;
  };
  std::string digits;
  if (text[i] == '0') {
    digits.push_back('0');
    ++i;
  } else {
    append_digit_run(digits);
  }
  int64_t exponent = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digit_at(i)) return std::nullopt;
    exponent -= static_cast<int64_t>(append_digit_run(digits));
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (!digit_at(i)) return std::nullopt;
    int64_t written = 0;
    while (digit_at(i)) {
      // Beyond a million the value is zero or infinite whatever the digits say.
      if (written < 1000000) written = written * 10 + (text[i] - '0');
      ++i;
    }
    exponent += exponent_negative ? -written : written;
  }
  if (i != text.size()) return std::nullopt;
  const double magnitude = decimal_to_double(digits, exponent);
  if (!std::isfinite(magnitude)) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

std::string format_double(double value) {
  if (!std::isfinite(value)) return "null";
  const bool negative = std::signbit(value);
  if (value == 0) return negative ? "-0.0" : "0.0";
  if (const std::optional<Decimal> quick = shortest_by_scaling(std::fabs(value))) return render(negative, *quick);
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const auto biased = static_cast<int64_t>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  int64_t exponent = -1074;
  if (biased != 0) {
    mantissa |= uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // Every decimal strictly between the midpoints to the neighbouring doubles reads back to this value; the
  // midpoints themselves do too when ties go to this (even) mantissa. Below a power of two the lower
  // neighbour is only half as far away.
  const bool lower_is_closer = mantissa == (uint64_t{1} << 52) && biased > 1;
  const Decimal exact = exact_decimal(4 * mantissa, exponent - 2);
  const Decimal low = exact_decimal(4 * mantissa - (lower_is_closer ? 1 : 2), exponent - 2);
  const Decimal high = exact_decimal(4 * mantissa + 2, exponent - 2);
  const bool ends_included = (mantissa & 1U) == 0;
  for (size_t precision = 1; precision < 17; ++precision) {
    const Decimal candidate = round_decimal(exact, precision);
    const int above_low = compare(candidate, low);
    const int below_high = compare(high, candidate);
    if ((above_low > 0 || (above_low == 0 && ends_included)) && (below_high > 0 || (below_high == 0 && ends_included))) {
      return render(negative, candidate);
    }
  }
  return render(negative, round_decimal(exact, 17));
}

}  // namespace quorvel::json
