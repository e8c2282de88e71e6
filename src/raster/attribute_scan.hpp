#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlia {

// Reading the drawing's own markup, which writes each attribute one way.

// A whole number from `at` up to the closing quote, which it moves past.
inline std::optional<int64_t> whole_number(std::string_view text, size_t& at) {
  int64_t value = 0;
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == begin || stop == end || *stop != '"') return std::nullopt;
  at = size_t(stop - text.data()) + 1;
  return value;
}

// Moves past `expected` when the text goes on with it.
inline bool skip(std::string_view text, size_t& at, std::string_view expected) {
  if (text.substr(at, expected.size()) != expected) return false;
  at += expected.size();
  return true;
}

}  // namespace vorlia
