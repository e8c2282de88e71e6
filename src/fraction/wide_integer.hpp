#pragma once

#include <cstdint>
#include <numeric>
#include <utility>

namespace vorlia {

// 128-bit helpers shared by the fraction arithmetic and the timing code's
// wider running sums.
using uint128 = unsigned __int128;

inline uint128 magnitude(__int128 v) noexcept { return v < 0 ? uint128(0) - uint128(v) : uint128(v); }

// a / b (b > 0), with one 64-bit division when both fit: a 128-bit division
// is a library call, and most running values are small.
inline uint128 divide128(uint128 a, uint128 b) noexcept {
  if ((a >> 64) == 0 && (b >> 64) == 0) return uint64_t(a) / uint64_t(b);
  return a / b;
}
inline __int128 divide128(__int128 a, __int128 b) noexcept {
  const uint128 quotient = divide128(magnitude(a), uint128(b));
  return a < 0 ? __int128(uint128(0) - quotient) : __int128(quotient);
}

inline uint128 gcd128(uint128 a, uint128 b) noexcept {
  if ((a >> 64) == 0 && (b >> 64) == 0) return std::gcd(uint64_t(a), uint64_t(b));
  if (a == 0) return b;
  if (b == 0) return a;
  int shift = 0;
  while (((a | b) & 1) == 0) {
    a >>= 1;
    b >>= 1;
    ++shift;
  }
  while ((a & 1) == 0) a >>= 1;
  while (b != 0) {
    while ((b & 1) == 0) b >>= 1;
    if (a > b) std::swap(a, b);
    b -= a;
  }
  return a << shift;
}

}  // namespace vorlia
