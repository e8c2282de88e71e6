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

// Reads chosen arrays in the reader's place, straight into records of its
// own, without their nodes.
class JsonArrayClaim {
 public:
  // Offered each array that is the value of an object member, `first` on its
  // `[`; `depth` counts the open containers (1 for the members of the root
  // object) and `node` is the index the array's node will take. Returns the
  // end of the array (just past its `]`) when it took the array, or nullptr
  // to leave it to the reader, which then reads it as usual: a taken array
  // must be well-formed JSON within the depth limit, so that every error
  // comes from the reader.
  virtual const char* read_array(std::string_view key, int depth, const char* first, const char* end, size_t node) = 0;

 protected:
  ~JsonArrayClaim() = default;
};

// As read_json; each array that the claim takes stays in the document as
// an empty array.
std::expected<JsonDocument, JsonError> read_json(std::string_view text, JsonArrayClaim& claim);

}  // namespace vorlia
