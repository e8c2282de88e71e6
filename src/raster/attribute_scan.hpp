#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/append_number.hpp"

namespace vorlia {

// Reading the drawing's own markup, which writes each attribute one way,
// and starting the sprite sheets made from it.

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

// The page's definitions, from "<defs>" to "</defs>" and both; nothing when
// it has none.
inline std::optional<std::string_view> definitions_of(std::string_view document) {
  constexpr std::string_view kEnd = "</defs>";
  const size_t start = document.find("<defs>");
  const size_t end = document.find(kEnd);
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return std::nullopt;
  return document.substr(start, end + kEnd.size() - start);
}

// The root element of a sprite sheet of that size, and the page's definitions.
inline void append_sheet_start(std::string& out, int64_t width, int64_t height, std::string_view definitions) {
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
  append_int(out, width);
  out += "\" height=\"";
  append_int(out, height);
  out += "\">";
  out += definitions;
}

}  // namespace vorlia
