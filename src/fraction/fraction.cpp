#include "fraction/fraction.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "fraction/wide_integer.hpp"
#include "text/append_number.hpp"
#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Fraction checked(std::expected<Fraction, FractionFault> result) {
  if (!result) throw FractionError(result.error());
  return *result;
}

}  // namespace

FractionError::FractionError(FractionFault fault) : std::domain_error(fraction_fault_text(fault)), fault_(fault) {}

const char* fraction_fault_text(FractionFault fault) noexcept {
  switch (fault) {
    case FractionFault::zero_denominator:
      return "denominator == 0";
    case FractionFault::overflow:
      break;
  }
  return "fraction does not fit in 64-bit numerator and denominator";
}

ErrorKind fraction_error_kind(FractionFault fault) noexcept {
  return fault == FractionFault::zero_denominator ? ErrorKind::zero_denominator : ErrorKind::fraction_overflow;
}

std::expected<Fraction, FractionFault> reduce_fraction(i128 n, i128 d) noexcept {
  if (d == 0) return std::unexpected(FractionFault::zero_denominator);
  if (n == 0) return Fraction{0, 1};
  u128 un = magnitude(n);
  u128 ud = magnitude(d);
  const u128 g = gcd128(un, ud);
  un = divide128(un, g);
  ud = divide128(ud, g);
  bool negative = (n < 0) != (d < 0);
  u128 limit = negative ? u128(kMax) + 1 : u128(kMax);
  if (un > limit || ud > u128(kMax)) return std::unexpected(FractionFault::overflow);
  int64_t numerator = negative ? int64_t(i128(0) - i128(un)) : int64_t(un);
  return Fraction{numerator, int64_t(ud)};
}

std::expected<Fraction, FractionFault> new_fraction(int64_t n, int64_t d) noexcept { return reduce_fraction(n, d); }

namespace {

// Each denominator's share of the common one. Denominators are positive, so
// their divisor and quotients are 64-bit divisions, not library calls.
struct Scales {
  i128 a;
  i128 b;
};

Scales common_scales(Fraction a, Fraction b) noexcept {
  const int64_t g = std::gcd(a.denominator, b.denominator);
  return Scales{b.denominator / g, a.denominator / g};
}

}  // namespace

Fraction operator+(Fraction a, Fraction b) {
  if (a.denominator == b.denominator) return checked(reduce_fraction(i128(a.numerator) + b.numerator, a.denominator));
  const Scales scale = common_scales(a, b);
  return checked(reduce_fraction(a.numerator * scale.a + b.numerator * scale.b, a.denominator * scale.a));
}

Fraction operator-(Fraction a) { return checked(reduce_fraction(-i128(a.numerator), a.denominator)); }

Fraction operator-(Fraction a, Fraction b) {
  if (a.denominator == b.denominator) return checked(reduce_fraction(i128(a.numerator) - b.numerator, a.denominator));
  const Scales scale = common_scales(a, b);
  return checked(reduce_fraction(a.numerator * scale.a - b.numerator * scale.b, a.denominator * scale.a));
}

Fraction operator*(Fraction a, Fraction b) {
  // Each common factor divides a denominator, so it fits in 64 bits.
  const auto g1 = int64_t(gcd128(magnitude(a.numerator), u128(b.denominator)));
  const auto g2 = int64_t(gcd128(u128(a.denominator), magnitude(b.numerator)));
  return checked(
      reduce_fraction(i128(a.numerator / g1) * (b.numerator / g2), i128(a.denominator / g2) * (b.denominator / g1)));
}

Fraction operator/(Fraction a, Fraction b) {
  if (b.numerator == 0) throw FractionError(FractionFault::zero_denominator);
  // The numerators' common factor may be 2^63, which only 128 bits hold.
  const i128 g1 = i128(gcd128(magnitude(a.numerator), magnitude(b.numerator)));
  const int64_t g2 = std::gcd(a.denominator, b.denominator);
  return checked(reduce_fraction(divide128(i128(a.numerator), g1) * (b.denominator / g2),
                                 (a.denominator / g2) * divide128(i128(b.numerator), g1)));
}

namespace {

// The continued fraction of u / v, expanded step by step: p1 / q1 is the
// last convergent, p0 / q0 the one before, and u / v what is left of the
// value (v == 0 once it is exhausted). In 64 bits when the parts fit, where
// every step is one machine instruction.
template <class Unsigned>
struct Expansion {
  Unsigned u;
  Unsigned v;
  Unsigned p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  bool overflow = false;

  Unsigned add_mul(Unsigned base, Unsigned factor, Unsigned step) noexcept {
    Unsigned product = 0, sum = 0;
    overflow |= __builtin_mul_overflow(factor, step, &product);
    overflow |= __builtin_add_overflow(base, product, &sum);
    return sum;
  }

  // The last semiconvergent with a denominator within max: (p0 + k * p1) /
  // (q0 + k * q1) for the largest such k. A numerator past the signed
  // 128-bit range counts as an overflow.
  std::pair<Unsigned, Unsigned> semiconvergent(Unsigned max) noexcept {
    const Unsigned k = (max - q0) / q1;
    const Unsigned numerator = add_mul(p0, k, p1);
    overflow |= u128(numerator) > u128(std::numeric_limits<i128>::max());
    return {numerator, q0 + k * q1};
  }

  // Takes convergents while their denominators stay within max, or until
  // the value is exhausted.
  void expand_within(Unsigned max) noexcept {
    while (v != 0) {
      Unsigned a = u / v;
      // q0 + a * q1 > max, by a product that may overflow rather than a
      // second division a step.
      if (Unsigned product = 0; q1 != 0 && (__builtin_mul_overflow(a, q1, &product) || product > max - q0)) return;
      Unsigned p2 = add_mul(p0, a, p1);
      Unsigned q2 = q0 + a * q1;
      p0 = p1;
      q0 = q1;
      p1 = p2;
      q1 = q2;
      Unsigned rest = u - a * v;
      u = v;
      v = rest;
    }
  }
};

std::expected<Fraction, FractionFault> signed_fraction(bool negative, u128 numerator, u128 denominator) noexcept {
  if (numerator == 0) return Fraction{0, 1};
  if (numerator > u128(kMax) + (negative ? 1 : 0)) return std::unexpected(FractionFault::overflow);
  return Fraction{negative ? int64_t(i128(0) - i128(numerator)) : int64_t(numerator), int64_t(denominator)};
}

// The best approximation with a denominator of at most `max` of the value
// whose expansion `e` has stopped there; d is its denominator (d > max).
template <class Unsigned>
std::expected<Fraction, FractionFault> nearest_within(Expansion<Unsigned> e, bool negative, Unsigned d,
                                                      Unsigned max) noexcept {
  const auto [semiconvergent, q] = e.semiconvergent(max);
  if (e.overflow) return std::unexpected(FractionFault::overflow);
  // The two candidates lie 1 / (q1 * q) apart, and the convergent p1 / q1
  // lies v / (q1 * d) from the value, so it is the nearer (or as near) when
  // 2 * v * q <= d; compared in integers, where doubles cannot tell two
  // candidates a few 1e-18 apart.
  const bool convergent = e.v <= (d / 2) / q;
  // Convergents and semiconvergents are in lowest terms already (each
  // differs from its neighbour by one over the product of the denominators),
  // so only the range is left to check.
  return convergent ? signed_fraction(negative, e.p1, e.q1) : signed_fraction(negative, semiconvergent, q);
}

template <class Unsigned>
std::expected<Fraction, FractionFault> limit_magnitude(bool negative, Unsigned u, Unsigned v, Unsigned max) noexcept {
  Expansion<Unsigned> e{u, v};
  e.expand_within(max);
  return nearest_within(e, negative, v, max);
}

// |a * b - c * d| in 128 bits; nothing when a product does not fit.
std::optional<u128> product_gap(u128 a, u128 b, u128 c, u128 d) noexcept {
  u128 left = 0, right = 0;
  if (__builtin_mul_overflow(a, b, &left) || __builtin_mul_overflow(c, d, &right)) return std::nullopt;
  return left > right ? left - right : right - left;
}

// limit(limit(u / v, outer), inner) from one expansion. Once the first
// limit y differs from the value x, no fraction with a denominator within
// inner lies between them (it would be nearer to x than y), so the two
// neighbours that bound x among such fractions bound y too. They are the
// convergent and semiconvergent where the expansion passes inner, and the
// answer is the one nearer to y.
template <class Unsigned>
std::expected<Fraction, FractionFault> limit_magnitude_twice(bool negative, Unsigned u, Unsigned v, Unsigned outer,
                                                             Unsigned inner) noexcept {
  Expansion<Unsigned> e{u, v};
  e.expand_within(inner);
  Expansion<Unsigned> at_inner = e;
  e.expand_within(outer);
  auto first = nearest_within(e, negative, v, outer);
  if (!first || first->denominator <= int64_t(inner)) return first;
  const u128 y = magnitude(first->numerator);
  const auto y_d = u128(uint64_t(first->denominator));
  const auto [semi_n, semi_d] = at_inner.semiconvergent(inner);
  // y lies between the candidates, p1 / q1 at |p1 * y_d - y * q1| / (q1 * y_d)
  // from it and the semiconvergent at |semi_n * y_d - y * semi_d| /
  // (semi_d * y_d). Where the products pass 128 bits, or on a tie, y's own
  // expansion settles it: the tie rule names y's own convergent, which need
  // not be x's (when y is the mediant of the two, for one).
  const auto gap_convergent = product_gap(at_inner.p1, y_d, y, at_inner.q1);
  const auto gap_semi = product_gap(semi_n, y_d, y, semi_d);
  u128 left = 0, right = 0;
  if (at_inner.overflow || !gap_convergent || !gap_semi || __builtin_mul_overflow(*gap_convergent, semi_d, &left) ||
      __builtin_mul_overflow(*gap_semi, u128(at_inner.q1), &right) || left == right)
    return limit_rational(first->numerator, first->denominator, int64_t(inner));
  return left < right ? signed_fraction(negative, at_inner.p1, at_inner.q1) : signed_fraction(negative, semi_n, semi_d);
}

}  // namespace

std::expected<Fraction, FractionFault> limit_rational(i128 n, i128 d, int64_t max_denominator) noexcept {
  if (max_denominator < 1) max_denominator = 1;
  if (d <= max_denominator) return reduce_fraction(n, d);
  const u128 u = magnitude(n);
  const u128 v = u128(d);
  if ((u >> 64) == 0 && (v >> 64) == 0)
    return limit_magnitude<uint64_t>(n < 0, uint64_t(u), uint64_t(v), uint64_t(max_denominator));
  return limit_magnitude<u128>(n < 0, u, v, u128(max_denominator));
}

std::expected<Fraction, FractionFault> limit_rational_twice(i128 n, i128 d, int64_t outer, int64_t inner) noexcept {
  if (inner < 1) inner = 1;
  if (outer < inner) outer = inner;
  if (d <= outer) {
    auto first = reduce_fraction(n, d);
    if (!first) return first;
    return limit_rational(first->numerator, first->denominator, inner);
  }
  const u128 u = magnitude(n);
  const u128 v = u128(d);
  if ((u >> 64) == 0 && (v >> 64) == 0)
    return limit_magnitude_twice<uint64_t>(n < 0, uint64_t(u), uint64_t(v), uint64_t(outer), uint64_t(inner));
  return limit_magnitude_twice<u128>(n < 0, u, v, u128(outer), u128(inner));
}

std::expected<Fraction, FractionFault> limit_denominator(Fraction f, int64_t max_denominator) noexcept {
  return limit_rational(f.numerator, f.denominator, max_denominator);
}

namespace {

Fraction saturating_truncation(double x) noexcept {
  if (std::isnan(x)) return Fraction{0, 1};
  if (x >= 9223372036854775808.0) return Fraction{kMax, 1};
  if (x < -9223372036854775808.0) return Fraction{kMin, 1};
  return Fraction{int64_t(x), 1};
}

}  // namespace

Fraction fraction_from_double(double x) noexcept {
  constexpr double two63 = 9223372036854775808.0;
  if (std::isnan(x) || std::fabs(x) > two63) return saturating_truncation(x);
  double a = std::fabs(x);
  double r = a;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  for (int iteration = 0; iteration < 30; ++iteration) {
    if (!(r >= -two63 && r < two63)) break;
    int64_t i = int64_t(r);
    if (i != 0 && (p1 > kMax / i || q1 > kMax / i || i * p1 > kMax - p0 || i * q1 > kMax - q0)) break;
    int64_t p = i * p1 + p0;
    int64_t q = i * q1 + q0;
    p0 = p1;
    q0 = q1;
    int64_t g = std::gcd(p, q);
    p1 = p / g;
    q1 = q / g;
    if (std::fabs(double(p) / double(q) - a) < 1e-19) break;
    if (r - double(i) < 1.0842021724855044e-19) break;
    r = 1.0 / (r - double(i));
  }
  if (q1 == 0) return saturating_truncation(x);
  if (p1 == 0) return Fraction{0, 1};
  Fraction result{p1, q1};
  if (std::signbit(x)) result.numerator = -result.numerator;
  return result;
}

std::optional<int64_t> parse_int64(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t magnitude_value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude_value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (negative) {
    if (magnitude_value > uint64_t(kMax) + 1) return std::nullopt;
    return int64_t(0 - magnitude_value);
  }
  if (magnitude_value > uint64_t(kMax)) return std::nullopt;
  return int64_t(magnitude_value);
}

namespace {

// For a literal that from_chars refused as out of range: does it overflow
// (rather than underflow)? Compares the position of the first significant
// digit plus the exponent against zero.
bool literal_overflows(std::string_view digits) noexcept {
  int64_t position = 0;
  bool seen_point = false, significant = false;
  size_t i = 0;
  for (; i < digits.size(); ++i) {
    char c = digits[i];
    if (c == '.') {
      seen_point = true;
    } else if (c >= '0' && c <= '9') {
      if (!significant && c != '0') significant = true;
      if (significant && !seen_point) ++position;
      if (!significant && seen_point) --position;
    } else {
      break;
    }
  }
  int64_t exponent = 0;
  if (i < digits.size()) {
    std::string_view rest = digits.substr(i + 1);
    bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
    for (char c : rest) exponent = exponent < 100000 ? exponent * 10 + (c - '0') : exponent;
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) noexcept {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  for (char c : body)
    if (c == '(' || c == 'x' || c == 'X' || c == 'p' || c == 'P') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    value = literal_overflows(body) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<Fraction> parse_fraction(std::string_view text) noexcept {
  text = trim_unicode_space(text);
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto left = parse_int64(trim_unicode_space(text.substr(0, slash)));
    auto right = parse_int64(trim_unicode_space(text.substr(slash + 1)));
    if (!left || !right) return std::nullopt;
    auto value = new_fraction(*left, *right);
    if (!value) return std::nullopt;
    return *value;
  }
  if (auto whole = parse_int64(text)) return fraction_from_int(*whole);
  if (auto real = parse_double(text)) return fraction_from_double(*real);
  return std::nullopt;
}

void append_fraction(std::string& out, Fraction f) {
  append_int(out, f.numerator / f.denominator == 0 || f.denominator == 1 ? f.numerator : f.numerator / f.denominator);
  if (f.denominator == 1) {
    out += '.';
    return;
  }
  if (f.numerator / f.denominator != 0) {
    out += ".+";
    append_int(out, f.numerator % f.denominator);
  }
  out += '/';
  append_int(out, f.denominator);
}

std::string format_fraction(Fraction f) {
  std::string out;
  append_fraction(out, f);
  return out;
}

}  // namespace vorlia
