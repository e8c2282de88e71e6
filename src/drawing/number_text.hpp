#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace vorlia {

// Rounds half-way values to the even neighbour; NaN gives 0 and values
// beyond the 64-bit range saturate. Inline: every coordinate goes through it.
inline int64_t round_even(double value) noexcept {
  constexpr double kTwo52 = 4503599627370496.0;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(value)) return 0;
  if (value >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (value < -kTwo63) return std::numeric_limits<int64_t>::min();
  // Below 2^52 in size, adding 2^52 (with the value's sign) leaves no bits
  // for a fraction, so the sum is rounded to an integer, ties to even, as
  // IEEE arithmetic rounds by default; subtracting it again is exact. From
  // 2^52 up every double is an integer already.
  if (std::fabs(value) < kTwo52) {
    const double shift = std::copysign(kTwo52, value);
    value = (value + shift) - shift;
  }
  return static_cast<int64_t>(value);
}

// Integer text: `round_even` of the value in decimal.
void append_integer_text(std::string& out, double value);
// Integer text of a width or height: never below 0.
void append_size_text(std::string& out, double value);
// Shortest text that reads back to the same double, never in exponent form.
void append_float_text(std::string& out, double value);
// Six significant digits, trailing zeros removed, exponent form outside
// 1e-4 .. 1e6.
void append_format_number(std::string& out, double value);
std::string format_number(double value);
// Fixed notation with two decimals.
void append_fixed2(std::string& out, double value);
// Decimal integer with at least two digits.
void append_two_digits(std::string& out, int64_t value);

}  // namespace vorlia
