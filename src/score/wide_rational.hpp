#pragma once

#include <cstdint>

#include "fraction/fraction.hpp"

namespace vorlia {

// A rational with 128-bit parts for the few running sums of the timing code:
// a sum of 64-bit fractions can need a wider common denominator than the
// bounded result it is rounded to. Reduced, denominator positive. Operations
// throw FractionError when even 128 bits are not enough.
struct WideRational {
  __int128 numerator = 0;
  __int128 denominator = 1;
};

WideRational widen(Fraction f) noexcept;
WideRational operator+(WideRational a, WideRational b);
WideRational operator-(WideRational a, WideRational b);
WideRational operator*(WideRational a, WideRational b);
WideRational operator/(WideRational a, WideRational b);
double wide_to_double(WideRational x) noexcept;
// The nearest fraction with a denominator of at most max_denominator (>= 1),
// chosen exactly as limit_denominator chooses it.
Fraction limit_wide(WideRational x, int64_t max_denominator);

}  // namespace vorlia
