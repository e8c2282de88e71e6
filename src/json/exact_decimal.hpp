#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlia {

// A decimal of at most 2^53 in its digits (the point taken out) and at most
// 22 of them after the point: both it and the power of ten are exact
// doubles, so one division rounds it correctly, as from_chars would. False
// when the decimal is beyond those bounds.
inline bool exact_decimal(uint64_t digits, size_t places, double& value) noexcept {
  static constexpr std::array<double, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExactLimit = uint64_t{1} << 53;
  if (places >= kPowers.size() || digits > kExactLimit) return false;
  value = double(digits) / kPowers[places];
  return true;
}

}  // namespace vorlia
