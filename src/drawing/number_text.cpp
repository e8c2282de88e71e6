#include "drawing/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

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

// value × 10^decimals rounded half to even, as fixed notation with that many
// decimals rounds the value exactly; nothing where that needs the long path.
// The product is split exactly as product + error (the fma gives the
// error), and below 2^52 the rounding only needs the error's sign when the
// product's fraction is a half.
std::optional<uint64_t> scaled_exactly(double magnitude, int32_t decimals) noexcept {
  constexpr double kTwo52 = 4503599627370496.0;
  if (decimals < 0 || decimals > 9) return std::nullopt;
  // Exact: every power of ten up to 10^22 is a double, and so is each
  // product on the way to it.
  const double scale = power_of_ten(decimals);
  const double product = magnitude * scale;
  if (!(product < kTwo52)) return std::nullopt;
  const double error = std::fma(magnitude, scale, -product);
  const double whole = std::floor(product);
  // A multiple of the product's ulp, which is at most 1/2, as is the half:
  // when it is not zero it outweighs the error, which is under half an ulp.
  const double from_half = (product - whole) - 0.5;
  const auto rounded = uint64_t(whole);
  const bool up = from_half > 0.0 || (from_half == 0.0 && (error > 0.0 || (error == 0.0 && (rounded & 1) != 0)));
  return rounded + (up ? 1 : 0);
}

// Fixed notation of a non-negative value from its scaled digits.
void append_scaled(std::string& out, uint64_t scaled, int32_t decimals) {
  char digits[kDecimalRoom];
  const std::string_view text(digits, write_decimal(digits, int64_t(scaled)));
  const auto count = int32_t(text.size());
  if (count <= decimals) {
    out += "0.";
    out.append(size_t(decimals - count), '0');
    out += text;
    return;
  }
  out += text.substr(0, size_t(count - decimals));
  if (decimals == 0) return;
  out += '.';
  out += text.substr(size_t(count - decimals));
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
    const int32_t decimals = 5 - exponent;
    if (auto scaled = scaled_exactly(std::fabs(value), decimals)) {
      if (value < 0.0) out += '-';
      append_scaled(out, *scaled, decimals);
      trim_decimal_zeros(out, start);
      return;
    }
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
