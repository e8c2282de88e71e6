/*
 * Checks the exact 64-bit fraction type: building values in reduced form with a positive
 * denominator, arithmetic that throws FractionError when a result leaves range, ordering, floor,
 * nearest-value limiting of the denominator, and conversion from doubles and from text and to
 * display text. Most tests are tables of worked rows. Two tests compare limit_rational on random
 * inputs against a rescaled or repeated form of itself. The helper f unwraps new_fraction without
 * a check, so it is only called on inputs that have a form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "fraction/fraction.hpp"

using namespace vorlia;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Fraction f(int64_t n, int64_t d = 1) { return *new_fraction(n, d); }

}  // namespace

// Rows show the sign moving to the numerator (2/-4 becomes -1/2), zero taking denominator 1, and
// kMin/kMin reducing to 1 even though negating either part alone would overflow.
TEST(FractionReduce, CanonicalForm) {
  struct Row {
    int64_t n, d, rn, rd;
  } rows[] = {
      {2, -4, -1, 2}, {-3, -6, 1, 2},     {0, -5, 0, 1},          {6, 3, 2, 1},
      {7, 7, 1, 1},   {kMin, kMin, 1, 1}, {kMin, 2, kMin / 2, 1}, {kMax, kMax - 1, kMax, kMax - 1},
  };
  for (const Row& row : rows) {
    auto value = new_fraction(row.n, row.d);
    ASSERT_TRUE(value) << row.n << "/" << row.d;
    EXPECT_EQ(*value, (Fraction{row.rn, row.rd})) << row.n << "/" << row.d;
  }
}

TEST(FractionReduce, RefusesWhatHasNoForm) {
  EXPECT_EQ(new_fraction(1, 0).error(), FractionFault::zero_denominator);
  // kMin/-1 would need -kMin as its numerator, and 1/kMin would need -kMin as a positive
  // denominator; neither fits in 64 bits, so both report overflow.
  EXPECT_EQ(new_fraction(kMin, -1).error(), FractionFault::overflow);
  EXPECT_EQ(new_fraction(1, kMin).error(), FractionFault::overflow);
}

TEST(FractionArithmetic, ExactResults) {
  EXPECT_EQ(f(1, 2) + f(1, 3), f(5, 6));
  EXPECT_EQ(f(1, 4) + f(3, 4), f(1));
  EXPECT_EQ(f(1, 6) - f(2, 3), f(-1, 2));
  EXPECT_EQ(f(2, 3) * f(9, 4), f(3, 2));
  EXPECT_EQ(f(-2, 3) / f(4, 9), f(-3, 2));
  EXPECT_EQ(-f(kMax), f(-kMax));
  // Cross-reduction keeps products in range where the reduced result fits.
  EXPECT_EQ(f(kMax, 3) * f(3, kMax), f(1));
  EXPECT_EQ(f(1, kMax) + f(1, kMax), f(2, kMax));
  // Wide intermediates: the sum leaves 64 bits before it is reduced.
  EXPECT_EQ(f(kMax, 2) + f(kMax, 2), f(kMax));
  // kMax/6 minus (kMin+1)/6 is 2*kMax/6, and kMax/4 plus kMax/12 is 4*kMax/12; both reduce to
  // kMax/3.
  EXPECT_EQ(f(kMax, 6) - f(kMin + 1, 6), f(kMax, 3));
  EXPECT_EQ(f(kMax, 4) + f(kMax, 12), f(kMax, 3));
  // Numerators whose common factor is 2^63, past the signed 64-bit range.
  EXPECT_EQ(f(kMin) / f(kMin), f(1));
  EXPECT_EQ(f(kMin, 3) / f(kMin, 5), f(5, 3));
  EXPECT_EQ(f(kMin) / f(-2), f(-(kMin / 2)));
}

TEST(FractionArithmetic, OverflowAndZeroDivisionThrow) {
  EXPECT_THROW(f(kMax) + f(1), FractionError);
  EXPECT_THROW(f(kMin) - f(1), FractionError);
  EXPECT_THROW(f(kMax) * f(2), FractionError);
  EXPECT_THROW(-f(kMin), FractionError);
  // kMax and kMax-1 are coprime, so the sum is (2*kMax - 1) / (kMax*(kMax-1)), which shares no
  // factor with its denominator and so stays out of range even after reduction.
  EXPECT_THROW(f(1, kMax) + f(1, kMax - 1), FractionError);
  // The error is caught by hand rather than with EXPECT_THROW so its fault kind can be checked
  // too; FAIL marks a division that returned normally.
  try {
    (void)(f(1) / f(0));
    FAIL();
  } catch (const FractionError& error) {
    EXPECT_EQ(error.fault(), FractionFault::zero_denominator);
  }
}

TEST(FractionCompare, ExactOverWholeRange) {
  // These two values differ by 1/(kMax*(kMax-1)) and both round to 1.0 as doubles, so only an
  // exact comparison orders them.
  EXPECT_GT(f(kMax - 1, kMax), f(kMax - 2, kMax - 1));
  EXPECT_LT(f(kMin), f(kMin + 1));
  EXPECT_LT(f(-1, kMax), f(0));
  EXPECT_EQ(f(3, 6) <=> f(1, 2), std::strong_ordering::equal);
}

TEST(FractionFloor, RoundsTowardNegativeInfinity) {
  EXPECT_EQ(fraction_floor(f(7, 2)), 3);
  EXPECT_EQ(fraction_floor(f(-7, 2)), -4);
  EXPECT_EQ(fraction_floor(f(-4)), -4);
  // C++ division truncates toward zero, and kMin is not a multiple of 3, so kMin/3 is one above
  // the floor.
  EXPECT_EQ(fraction_floor(f(kMin, 3)), kMin / 3 - 1);
  EXPECT_EQ(fraction_floor(f(kMin)), kMin);
}

// Each row gives the fraction nearest to in whose denominator is at most max; for example, 13/21
// with max 5 gives 3/5. At an exact midpoint the rows show the value nearer zero winning: 1/2, 3/2
// and 5/2 go down to 0, 1 and 2, while -1/2 and -3/2 go up to 0 and -1.
TEST(FractionLimit, WorkedValues) {
  struct Row {
    Fraction in;
    int64_t max;
    Fraction out;
  } rows[] = {
      {f(13, 21), 5, f(3, 5)}, {f(22, 7), 5, f(16, 5)}, {f(3, 7), 2, f(1, 2)},  {f(7, 10), 3, f(2, 3)},
      {f(1, 2), 1, f(0)},      {f(3, 2), 1, f(1)},      {f(5, 2), 1, f(2)},     {f(2, 3), 1, f(1)},
      {f(-1, 2), 1, f(0)},     {f(-3, 2), 1, f(-1)},    {f(5, 7), 10, f(5, 7)}, {f(kMin, kMax), 1000000, f(-1)},
  };
  for (const Row& row : rows) {
    auto value = limit_denominator(row.in, row.max);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, row.out) << format_fraction(row.in) << " max " << row.max;
  }
}

// The same value with both parts times 2^64 takes the 128-bit steps: the
// continued fraction, and so the limit, does not change with the scale.
TEST(FractionLimit, SameThroughSixtyFourAnd128BitSteps) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    // Shifting a random word right by 1 to 63 bits spreads magnitudes over every bit length below
    // 63, so the values stay inside __int128 once multiplied by 2^64. The |1 keeps d and max odd
    // and nonzero.
    const int64_t n = int64_t(random() >> (1 + random() % 63)) * (random() % 2 != 0 ? -1 : 1);
    const int64_t d = int64_t((random() >> (1 + random() % 63)) | 1);
    const int64_t max = int64_t((random() >> (1 + random() % 63)) | 1);
    const __int128 scale = __int128(1) << 64;
    auto narrow = limit_rational(n, d, max);
    // Multiplying both parts by 2^64 leaves the ratio unchanged, so the two calls must agree both
    // on success and on value.
    auto wide = limit_rational(n * scale, d * scale, max);
    ASSERT_EQ(narrow.has_value(), wide.has_value()) << n << "/" << d << " max " << max;
    if (narrow) {
      ASSERT_EQ(*narrow, *wide) << n << "/" << d << " max " << max;
    }
  }
}

// Infinities and values past the 64-bit range saturate to kMax or kMin, NaN and 1e-30 come out as
// zero, and 0.1 and 1.0/3.0 come out as 1/10 and 1/3 rather than as the exact binary value of the
// double.
TEST(FractionFromDouble, WorkedValues) {
  struct Row {
    double in;
    Fraction out;
  } rows[] = {
      {0.5, f(1, 2)},
      {0.1, f(1, 10)},
      {0.3, f(3, 10)},
      {1.0 / 3.0, f(1, 3)},
      {2.5, f(5, 2)},
      {2.75, f(11, 4)},
      {-0.75, f(-3, 4)},
      {0.0625, f(1, 16)},
      {1e-30, f(0)},
      {1e18, f(1000000000000000000)},
      {std::nan(""), f(0)},
      {INFINITY, f(kMax)},
      {-INFINITY, f(kMin)},
      {9223372036854775808.0, f(kMax)},
      {-9223372036854775808.0, f(kMin)},
      {-0.0, f(0)},
      {3.0, f(3)},
  };
  for (const Row& row : rows) EXPECT_EQ(fraction_from_double(row.in), row.out) << row.in;
}

// A plain number may carry a sign, a decimal part, an exponent and surrounding spaces, including
// U+3000 and U+00A0, and it saturates when out of range. In the slash form each part must be an
// integer that fits, so 12345678901234567890/1 and 1.5/2 are refused.
TEST(FractionParse, Forms) {
  struct Row {
    const char* text;
    std::optional<Fraction> out;
  } rows[] = {
      {" 3 / 4 ", f(3, 4)},
      {"6/8", f(3, 4)},
      {"1/-2", f(-1, 2)},
      {"0.75", f(3, 4)},
      {"2.5", f(5, 2)},
      {"1e3", f(1000)},
      {"+7", f(7)},
      {"-7", f(-7)},
      {"\u3000 12 \u00a0", f(12)},
      {"12345678901234567890", f(kMax)},
      {"12345678901234567890/1", std::nullopt},
      {"1/12345678901234567890", std::nullopt},
      {"1e400", f(kMax)},
      {"-1e400", f(kMin)},
      {"1e-400", f(0)},
      {"inf", f(kMax)},
      {"-Infinity", f(kMin)},
      {"NaN", f(0)},
      {"1.5/2", std::nullopt},
      {"1/2/3", std::nullopt},
      {"1/0", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1e", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_fraction(row.text), row.out) << '"' << row.text << '"';
}

// Whole values end in a dot. A mixed value writes its whole part truncated toward zero, then + and
// the remainder with its own sign, so -7/2 becomes -3.+-1/2.
TEST(FractionFormat, DisplayTexts) {
  struct Row {
    Fraction in;
    const char* text;
  } rows[] = {
      {f(2), "2."},
      {f(0), "0."},
      {f(1, 2), "1/2"},
      {f(-1, 2), "-1/2"},
      {f(7, 2), "3.+1/2"},
      {f(-7, 2), "-3.+-1/2"},
      {f(kMin), "-9223372036854775808."},
  };
  for (const Row& row : rows) EXPECT_EQ(format_fraction(row.in), row.text);
}

// Two limits from one expansion agree with the first limit limited again:
// random values of every size, through the 64- and 128-bit steps, and values
// just off the midpoint of two neighbours within the inner limit, where the
// tie rule decides.
TEST(FractionLimit, TwiceEqualsTheSecondLimitOfTheFirst) {
  std::mt19937_64 random(12);
  // If the outer limit fails, the combined call must fail too; otherwise it must match limiting
  // the first result again by inner, both in success and in value.
  auto expect_same = [](__int128 n, __int128 d, int64_t outer, int64_t inner) {
    auto first = limit_rational(n, d, outer);
    auto twice = limit_rational_twice(n, d, outer, inner);
    const auto shown = [&] {
      return format_fraction(*first) + " outer " + std::to_string(outer) + " inner " + std::to_string(inner);
    };
    if (!first) {
      ASSERT_FALSE(twice.has_value());
      return;
    }
    auto second = limit_rational(first->numerator, first->denominator, inner);
    ASSERT_EQ(second.has_value(), twice.has_value()) << shown();
    if (second) {
      ASSERT_EQ(*second, *twice) << shown();
    }
  };
  for (int i = 0; i < 40000; ++i) {
    const int64_t n = int64_t(random() >> (1 + random() % 63)) * (random() % 2 != 0 ? -1 : 1);
    const int64_t d = int64_t((random() >> (1 + random() % 63)) | 1);
    // Even rounds use fixed large limits. Odd rounds use a random outer limit and an inner limit
    // from 1 to outer. Every third round is scaled by 2^64 to reach the 128-bit steps.
    const int64_t outer = i % 2 == 0 ? 1'000'000'000 : int64_t((random() >> (1 + random() % 63)) | 1);
    const int64_t inner = i % 2 == 0 ? 1'000'000 : int64_t(random() % uint64_t(outer)) + 1;
    const __int128 scale = i % 3 == 0 ? __int128(1) << 64 : 1;
    expect_same(n * scale, d * scale, outer, inner);
  }
  // a/b and c/d neighbours within the inner limit (b + d past it); x lies a
  // hair from their midpoint, on either side, or on it, so that the first
  // limit is the midpoint itself or a value a hair from it.
  int constructed = 0;
  for (int i = 0; i < 20000; ++i) {
    const int64_t inner = int64_t(random() % 20'000) + 2;
    const int64_t b = int64_t(random() % uint64_t(inner)) + 1;
    const int64_t a = int64_t(random() % uint64_t(b));
    if (std::gcd(a, b) != 1) continue;
    // The neighbour above a/b: c * b - a * d = 1.
    int64_t d = 0;
    // The loop searches denominators above inner - b for one where a*d + 1 is divisible by b. Such
    // a d gives c with c*b - a*d = 1, and since b + d exceeds inner, no fraction with a
    // denominator up to inner lies between a/b and c/d.
    for (int64_t candidate = inner; candidate > inner - b && candidate > 0; --candidate) {
      if ((__int128(a) * candidate + 1) % b == 0) {
        d = candidate;
        break;
      }
    }
    if (d == 0) continue;
    const int64_t c = int64_t((__int128(a) * d + 1) / b);
    // The midpoint of a/b and c/d is (a*d + c*b) / (2*b*d). Scaling it by 2^20 or 2^70 and then
    // adding -1, 0 or 1 to the numerator puts x a hair from the midpoint or exactly on it.
    const __int128 mid_n = __int128(a) * d + __int128(c) * b;
    const __int128 mid_d = __int128(2) * b * d;
    const int offset = int(random() % 3) - 1;
    const __int128 scale = __int128(1) << (random() % 2 == 0 ? 20 : 70);
    expect_same(mid_n * scale + offset, mid_d * scale, 1'000'000'000, inner);
    ++constructed;
  }
  // Checks that enough rows passed the gcd and neighbour filters for the midpoint cases to carry
  // weight.
  EXPECT_GT(constructed, 100);
}
