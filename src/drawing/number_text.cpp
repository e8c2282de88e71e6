#include "drawing/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "text/append_number.hpp"

namespace vorlia {

namespace {

void append_chars(std::string& out, double value, std::chars_format format) {
  char digits[400];
  auto result = std::to_chars(digits, digits + sizeof digits, value, format);
  out.append(digits, result.ptr);
}

void append_chars(std::string& out, double value, std::chars_format format, int precision) {
  // The widest fixed text here has 309 integer digits and 9 decimals.
  char digits[400];
  auto result = std::to_chars(digits, digits + sizeof digits, value, format, precision);
  out.append(digits, result.ptr);
}

// Drops trailing zeros after a decimal point, then the point itself.
void trim_decimal_zeros(std::string& out, size_t from) {
  if (out.find('.', from) == std::string::npos) return;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
}

int32_t saturate_int32(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double power_of_ten(int64_t exponent) noexcept {
  uint64_t remaining = static_cast<uint64_t>(exponent < 0 ? -exponent : exponent);
  double base = 10.0;
  double result = 1.0;
  while (remaining != 0) {
    if (remaining & 1) result *= base;
    base *= base;
    remaining >>= 1;
  }
  return exponent < 0 ? 1.0 / result : result;
}

}  // namespace

void append_integer_text(std::string& out, double value) { append_int(out, round_even(value)); }

void append_size_text(std::string& out, double value) {
  int64_t rounded = round_even(value);
  append_int(out, rounded < 0 ? 0 : rounded);
}

void append_float_text(std::string& out, double value) { append_chars(out, value, std::chars_format::fixed); }

void append_format_number(std::string& out, double value) {
  if (value == 0.0) {
    out.push_back('0');
    return;
  }
  int32_t exponent = saturate_int32(std::floor(std::log10(std::fabs(value))));
  size_t start = out.size();
  if (exponent >= -4 && exponent <= 5) {
    append_chars(out, value, std::chars_format::fixed, 5 - exponent);
    trim_decimal_zeros(out, start);
    return;
  }
  append_chars(out, value / power_of_ten(exponent), std::chars_format::fixed, 5);
  trim_decimal_zeros(out, start);
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  append_two_digits(out, exponent < 0 ? -int64_t(exponent) : int64_t(exponent));
}

std::string format_number(double value) {
  std::string out;
  append_format_number(out, value);
  return out;
}

void append_fixed2(std::string& out, double value) { append_chars(out, value, std::chars_format::fixed, 2); }

void append_two_digits(std::string& out, int64_t value) {
  if (value >= 0 && value < 10) out.push_back('0');
  append_int(out, value);
}

}  // namespace vorlia
