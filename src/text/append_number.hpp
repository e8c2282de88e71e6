#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace vorlia {

// Room write_decimal needs: a sign and the 19 digits of the int64 range.
inline constexpr size_t kDecimalRoom = 20;

namespace number_detail {

inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = char('0' + i / 10);
    pairs[2 * i + 1] = char('0' + i % 10);
  }
  return pairs;
}();

inline char* put_pair(char* at, uint64_t pair) noexcept {
  std::memcpy(at, kDigitPairs.data() + 2 * pair, 2);
  return at + 2;
}

}  // namespace number_detail

// Writes `value` in decimal at `at`, which has kDecimalRoom bytes free, and
// gives the end. Drawing coordinates are nearly all below 10^6: those take a
// table lookup a digit pair and no length count.
inline char* write_decimal(char* at, int64_t value) noexcept {
  using number_detail::put_pair;
  uint64_t magnitude = uint64_t(value);
  if (value < 0) {
    *at++ = '-';
    magnitude = uint64_t(0) - magnitude;
  }
  if (magnitude >= 1'000'000) return std::to_chars(at, at + kDecimalRoom - 1, magnitude).ptr;
  // One or two leading digits, then whole pairs.
  auto lead = [&](uint64_t digits) {
    if (digits < 10) {
      *at = char('0' + digits);
      return at + 1;
    }
    return put_pair(at, digits);
  };
  if (magnitude < 100) return lead(magnitude);
  if (magnitude < 10'000) return put_pair(lead(magnitude / 100), magnitude % 100);
  const uint64_t low = magnitude % 10'000;
  return put_pair(put_pair(lead(magnitude / 10'000), low / 100), low % 100);
}

inline void append_int(std::string& out, int64_t value) {
  char digits[kDecimalRoom];
  out.append(digits, write_decimal(digits, value));
}

inline void append_unsigned(std::string& out, uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace vorlia
