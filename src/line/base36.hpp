#pragma once

#include <cstdint>
#include <string_view>

namespace vorlia {

// "0"-"9" give 0-9, "A"-"Z" and "a"-"z" give 10-35, anything else 0.
constexpr int32_t base36_digit(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int32_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<int32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<int32_t>(c - 'a' + 10);
  return 0;
}

// Length in bytes of the UTF-8 character that starts with `lead`; a stray
// byte counts as one character of its own.
constexpr size_t utf8_length(unsigned char lead) noexcept {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Digit of the first character of `text`; 0 for an empty text or a
// character outside ASCII.
constexpr int32_t first_digit(std::string_view text) noexcept {
  return text.empty() ? 0 : base36_digit(static_cast<unsigned char>(text.front()));
}

// Empty text gives 0, one character its digit, otherwise first × 36 + second.
constexpr int32_t base36_pair(std::string_view text) noexcept {
  if (text.empty()) return 0;
  int32_t first = first_digit(text);
  size_t step = utf8_length(static_cast<unsigned char>(text.front()));
  if (step >= text.size()) return first;
  return first * 36 + first_digit(text.substr(step));
}

}  // namespace vorlia
