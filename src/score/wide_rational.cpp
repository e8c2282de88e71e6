#include "score/wide_rational.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace vorlia {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

[[noreturn]] void fail(FractionFault fault) { throw FractionError(fault); }

u128 magnitude(i128 v) noexcept { return v < 0 ? u128(0) - u128(v) : u128(v); }

u128 gcd(u128 a, u128 b) noexcept {
  while (b != 0) {
    a %= b;
    std::swap(a, b);
  }
  return a;
}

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

u128 mul(u128 a, u128 b) {
  u128 r;
  if (__builtin_mul_overflow(a, b, &r)) fail(FractionFault::overflow);
  return r;
}

u128 add(u128 a, u128 b) {
  u128 r;
  if (__builtin_add_overflow(a, b, &r)) fail(FractionFault::overflow);
  return r;
}

WideRational make(i128 n, i128 d) {
  if (d == 0) fail(FractionFault::zero_denominator);
  if (n == 0) return {};
  i128 g = i128(gcd(magnitude(n), magnitude(d)));
  n /= g;
  d /= g;
  if (d < 0) {
    n = mul(n, -1);
    d = mul(d, -1);
  }
  return {n, d};
}

Fraction narrow(i128 n, i128 d) {
  constexpr i128 lo = std::numeric_limits<int64_t>::min();
  constexpr i128 hi = std::numeric_limits<int64_t>::max();
  if (n < lo || n > hi || d > hi) fail(FractionFault::overflow);
  return Fraction{int64_t(n), int64_t(d)};
}

WideRational add_signed(WideRational a, WideRational b, bool subtract) {
  i128 g = i128(gcd(u128(a.denominator), u128(b.denominator)));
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
  i128 g1 = i128(gcd(magnitude(a.numerator), u128(b.denominator)));
  i128 g2 = i128(gcd(u128(a.denominator), magnitude(b.numerator)));
  return make(mul(a.numerator / g1, b.numerator / g2), mul(a.denominator / g2, b.denominator / g1));
}

WideRational operator/(WideRational a, WideRational b) {
  if (b.numerator == 0) fail(FractionFault::zero_denominator);
  i128 g1 = i128(gcd(magnitude(a.numerator), magnitude(b.numerator)));
  i128 g2 = i128(gcd(u128(a.denominator), u128(b.denominator)));
  return make(mul(a.numerator / g1, b.denominator / g2), mul(a.denominator / g2, b.numerator / g1));
}

double wide_to_double(WideRational x) noexcept { return double(x.numerator) / double(x.denominator); }

Fraction limit_wide(WideRational x, int64_t max_denominator) {
  if (max_denominator < 1) max_denominator = 1;
  if (x.denominator <= max_denominator) return narrow(x.numerator, x.denominator);
  bool negative = x.numerator < 0;
  u128 max = u128(max_denominator);
  u128 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  u128 u = magnitude(x.numerator), v = u128(x.denominator);
  for (;;) {
    u128 a = u / v;
    if (q1 != 0 && a > (max - q0) / q1) break;
    u128 q2 = q0 + a * q1;
    u128 p2 = add(p0, mul(a, p1));
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    u128 rest = u - a * v;
    u = v;
    v = rest;
    if (v == 0) break;
  }
  u128 k = (max - q0) / q1;
  auto signed_part = [&](u128 m) {
    if (m > u128(std::numeric_limits<i128>::max())) fail(FractionFault::overflow);
    return negative ? -i128(m) : i128(m);
  };
  WideRational w1 = make(signed_part(add(p0, mul(k, p1))), i128(q0 + k * q1));
  WideRational w2 = make(signed_part(p1), i128(q1));
  Fraction b1 = narrow(w1.numerator, w1.denominator);
  Fraction b2 = narrow(w2.numerator, w2.denominator);
  double target = wide_to_double(x);
  double e1 = std::fabs(fraction_to_double(b1) - target);
  double e2 = std::fabs(fraction_to_double(b2) - target);
  return e1 < e2 ? b1 : b2;
}

}  // namespace vorlia
