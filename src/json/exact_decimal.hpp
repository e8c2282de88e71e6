#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorlia {

// The decimal `whole`.`fraction` (fraction: its digits after the point)
// when it has at most 2^53 in its digits, the point taken out, and at most
// 22 of them after the point: both it and the power of ten are exact
// doubles, so one division rounds it correctly, as from_chars would. False
// when the decimal is beyond those bounds.
inline bool exact_decimal(uint64_t whole, std::string_view fraction, double& value) noexcept {
  static constexpr std::array<double, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr uint64_t kExactLimit = uint64_t{1} << 53;
  if (fraction.size() >= kPowers.size() || whole > kExactLimit) return false;
  uint64_t digits = whole;
  for (char digit : fraction) {
    digits = digits * 10 + uint64_t(digit - '0');
    if (digits > kExactLimit) return false;
  }
  value = double(digits) / kPowers[fraction.size()];
  return true;
}

}  // namespace vorlia
