#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "error/error_kind.hpp"

namespace vorlia {

// Exact rational number, always reduced, denominator at least 1.
struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;

  friend bool operator==(const Fraction&, const Fraction&) = default;
};

enum class FractionFault { zero_denominator, overflow };

// Thrown by the arithmetic operators only: a result that has no 64-bit form,
// or a division by zero. Charts stay far inside the range; hostile input can
// reach it, and the binding layer turns it into a Python exception.
class FractionError : public std::domain_error {
 public:
  explicit FractionError(FractionFault fault);
  FractionFault fault() const noexcept { return fault_; }

 private:
  FractionFault fault_;
};

const char* fraction_fault_text(FractionFault fault) noexcept;
// zero_denominator or fraction_overflow.
ErrorKind fraction_error_kind(FractionFault fault) noexcept;

// Reduces n/d; the intermediate may be wider than 64 bits.
std::expected<Fraction, FractionFault> reduce_fraction(__int128 n, __int128 d) noexcept;
std::expected<Fraction, FractionFault> new_fraction(int64_t n, int64_t d) noexcept;
constexpr Fraction fraction_from_int(int64_t n) noexcept { return Fraction{n, 1}; }
Fraction fraction_from_double(double x) noexcept;
std::optional<Fraction> parse_fraction(std::string_view text) noexcept;
inline double fraction_to_double(Fraction f) noexcept { return double(f.numerator) / double(f.denominator); }
// Inline: the note sort takes the measure of every note. One 64-bit division;
// the quotient of a positive denominator cannot overflow.
inline int64_t fraction_floor(Fraction f) noexcept {
  const int64_t whole = f.numerator / f.denominator;
  return f.numerator % f.denominator < 0 ? whole - 1 : whole;
}
std::expected<Fraction, FractionFault> limit_denominator(Fraction f, int64_t max_denominator) noexcept;
// The same choice for n/d with 128-bit parts (d > 0), for running sums that
// are only bounded once they are limited.
std::expected<Fraction, FractionFault> limit_rational(__int128 n, __int128 d, int64_t max_denominator) noexcept;
// limit_rational(limit_rational(n, d, outer), inner) for d > 0, from one
// continued fraction where the two limits share their first steps.
std::expected<Fraction, FractionFault> limit_rational_twice(__int128 n, __int128 d, int64_t outer,
                                                            int64_t inner) noexcept;
std::string format_fraction(Fraction f);
void append_fraction(std::string& out, Fraction f);

// Signed 64-bit decimal integer: an optional single sign, then ASCII digits only.
std::optional<int64_t> parse_int64(std::string_view text) noexcept;
// Decimal float literal (optional sign, digits with optional fraction and
// exponent, or inf / infinity / nan in any case); out-of-range literals give
// infinity or zero as a correctly rounded reader would.
std::optional<double> parse_double(std::string_view text) noexcept;

Fraction operator+(Fraction a, Fraction b);
Fraction operator-(Fraction a, Fraction b);
Fraction operator*(Fraction a, Fraction b);
Fraction operator/(Fraction a, Fraction b);
Fraction operator-(Fraction a);
// Inline: sorts and time lookups compare bars in their inner loops. Equal
// denominators, the common case, need no wide product.
inline std::strong_ordering operator<=>(Fraction a, Fraction b) noexcept {
  if (a.denominator == b.denominator) return a.numerator <=> b.numerator;
  return __int128{a.numerator} * b.denominator <=> __int128{b.numerator} * a.denominator;
}

struct FractionHash {
  size_t operator()(Fraction f) const noexcept {
    uint64_t h = static_cast<uint64_t>(f.numerator) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(f.denominator) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

}  // namespace vorlia
