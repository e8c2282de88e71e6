#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_value.hpp"

namespace vorlia {

// The lenient readings of chart fields. An absent value (a missing key) and
// a value of an unsuitable kind give the fallback.

// Rounds half away from zero and saturates to the signed 64-bit range;
// not-a-number gives 0.
int64_t saturating_round(double value) noexcept;

// json_int for every value but a signed 64-bit integer.
int64_t json_int_coerced(std::optional<JsonValue> value, int64_t fallback) noexcept;

// Integers as they are (above the signed range: its largest value); other
// numbers and numeric strings rounded and saturated. Inline for the integers
// that nearly every field holds.
inline int64_t json_int(std::optional<JsonValue> value, int64_t fallback) noexcept {
  if (value && value->kind() == JsonKind::int64) return value->int64();
  return json_int_coerced(value, fallback);
}
// Numbers and numeric strings as doubles, without range checks.
double json_float(std::optional<JsonValue> value, double fallback) noexcept;
// Strings as they are, booleans as true / false, numbers as their JSON text.
std::optional<std::string> json_text(std::optional<JsonValue> value);
// Booleans; non-zero numbers; strings other than "", "0", "false", "False".
bool json_truthy(std::optional<JsonValue> value) noexcept;
// Beats per bar: a number, a numeric string or a time signature such as
// "3/4" (4 × left ÷ right); 4 otherwise.
double json_bar_length(std::optional<JsonValue> value) noexcept;

}  // namespace vorlia
