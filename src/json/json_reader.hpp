#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/json_value.hpp"

namespace vorlia {

enum class JsonFault : uint8_t {
  eof_in_list,
  eof_in_object,
  eof_in_string,
  eof_in_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character_in_string,
  key_must_be_a_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit_exceeded,
};

// Where reading stopped: line from 1, column in bytes from 1 (0 for an
// empty line).
struct JsonError {
  JsonFault fault;
  uint64_t line;
  uint64_t column;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

inline constexpr int kJsonMaxDepth = 128;

const char* json_fault_text(JsonFault fault) noexcept;
// "<fault text> at line N column M".
void append_json_error(std::string& out, const JsonError& error);
std::string json_error_text(const JsonError& error);

// Reads one JSON value followed only by space, tab, line feed and carriage
// return. Arrays and objects nest at most kJsonMaxDepth levels. Strings must
// be valid UTF-8. The text must outlive the returned document.
std::expected<JsonDocument, JsonError> read_json(std::string_view text);

}  // namespace vorlia
