#pragma once

#include <cstdint>
#include <string>

namespace vorlia {

/// Rounds half-way values to the even neighbour; NaN gives 0 and values
/// beyond the 64-bit range saturate.
int64_t round_even(double value) noexcept;

/// Integer text: `round_even` of the value in decimal.
void append_integer_text(std::string& out, double value);
/// Integer text of a width or height: never below 0.
void append_size_text(std::string& out, double value);
/// Shortest text that reads back to the same double, never in exponent form.
void append_float_text(std::string& out, double value);
/// Six significant digits, trailing zeros removed, exponent form outside
/// 1e-4 .. 1e6.
void append_format_number(std::string& out, double value);
std::string format_number(double value);
/// Fixed notation with two decimals.
void append_fixed2(std::string& out, double value);
/// Decimal integer with at least two digits.
void append_two_digits(std::string& out, int64_t value);

}  // namespace vorlia
