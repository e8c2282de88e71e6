/*
 * Implements 128-bit rational arithmetic: each operator cancels common factors and multiplies with
 * overflow checks that throw FractionError, then passes the result through make, which reduces it
 * and makes the denominator positive; limit_wide brings a result back to a bounded Fraction.
 */
#include "score/wide_rational.hpp"

#include <limits>

#include "fraction/wide_integer.hpp"

namespace vorlia {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

[[noreturn]] void fail(FractionFault fault) { throw FractionError(fault); }

i128 mul(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) fail(FractionFault::overflow);
  return r;
}

i128 add(i128 a, i128 b) {
  i128 r;
  if (__builtin_add_overflow(a, b, &r)) fail(FractionFault::overflow);
  return r;
}

// Zero comes back as 0/1 without a gcd; otherwise dividing by the gcd of the magnitudes reduces,
// and a negative denominator flips both signs, e.g. 2/-4 becomes 1/-2 then -1/2.
WideRational make(i128 n, i128 d) {
  if (d == 0) fail(FractionFault::zero_denominator);
  if (n == 0) return {};
  i128 g = i128(gcd128(magnitude(n), magnitude(d)));
  n = divide128(n, g);
  d = divide128(d, g);
  if (d < 0) {
    n = mul(n, -1);
    d = mul(d, -1);
  }
  return {n, d};
}

WideRational add_signed(WideRational a, WideRational b, bool subtract) {
  // Scaling to the least common denominator keeps the parts small: for 1/6 + 1/4, g is 2, so 2/12
  // + 3/12 gives 5/12.
  i128 g = i128(gcd128(u128(a.denominator), u128(b.denominator)));
  i128 scale_a = b.denominator / g;
  i128 scale_b = a.denominator / g;
  i128 right = mul(b.numerator, scale_b);
  if (subtract) right = mul(right, -1);
  return make(add(mul(a.numerator, scale_a), right), mul(a.denominator, scale_a));
}

}  // namespace

WideRational widen(Fraction f) noexcept { return {f.numerator, f.denominator}; }

WideRational operator+(WideRational a, WideRational b) { return add_signed(a, b, false); }
WideRational operator-(WideRational a, WideRational b) { return add_signed(a, b, true); }

WideRational operator*(WideRational a, WideRational b) {
  // Cancelling across before multiplying keeps the products within range when the reduced result
  // fits.
  i128 g1 = i128(gcd128(magnitude(a.numerator), u128(b.denominator)));
  i128 g2 = i128(gcd128(u128(a.denominator), magnitude(b.numerator)));
  return make(mul(a.numerator / g1, b.numerator / g2), mul(a.denominator / g2, b.denominator / g1));
}

WideRational operator/(WideRational a, WideRational b) {
  if (b.numerator == 0) fail(FractionFault::zero_denominator);
  // Dividing multiplies by b's reciprocal; a negative b leaves a negative denominator that make
  // flips.
  i128 g1 = i128(gcd128(magnitude(a.numerator), magnitude(b.numerator)));
  i128 g2 = i128(gcd128(u128(a.denominator), u128(b.denominator)));
  return make(mul(a.numerator / g1, b.denominator / g2), mul(a.denominator / g2, b.numerator / g1));
}

double wide_to_double(WideRational x) noexcept { return double(x.numerator) / double(x.denominator); }

Fraction limit_wide(WideRational x, int64_t max_denominator) {
  // Reduced already: within the limit, the value is its own answer.
  if (x.denominator <= max_denominator && x.numerator >= std::numeric_limits<int64_t>::min() &&
      x.numerator <= std::numeric_limits<int64_t>::max())
    return Fraction{int64_t(x.numerator), int64_t(x.denominator)};
  auto limited = limit_rational(x.numerator, x.denominator, max_denominator);
  if (!limited) fail(limited.error());
  return *limited;
}

}  // namespace vorlia
