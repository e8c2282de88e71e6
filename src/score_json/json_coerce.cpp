/*
 * Lenient readers that turn a JSON value of any kind into an integer, double, text, truth value or
 * bar length, falling back when the value is absent or unusable. Numeric strings are trimmed of
 * Unicode space and parsed as doubles, so integers given as strings also pass through rounding and
 * saturation.
 */
#include "score_json/json_coerce.hpp"

#include <cmath>
#include <limits>

#include "fraction/fraction.hpp"
#include "json/json_number_text.hpp"
#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

std::optional<double> parse_trimmed(std::string_view text) noexcept { return parse_double(trim_unicode_space(text)); }

}  // namespace

int64_t saturating_round(double value) noexcept {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // 2^63 is the first double past the signed range. The largest int64 converts to it, so the
  // comparison uses >=. -2^63 itself is valid, so only values below it saturate.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(rounded);
}

int64_t json_int_coerced(std::optional<JsonValue> value, int64_t fallback) noexcept {
  if (!value) return fallback;
  switch (value->kind()) {
    case JsonKind::int64:
      return value->int64();
    case JsonKind::uint64:
      // An unsigned value saturates to the largest signed value.
      return std::numeric_limits<int64_t>::max();
    case JsonKind::float64:
      return saturating_round(value->float64());
    case JsonKind::string:
      // A string that does not parse gives the fallback, not 0.
      if (auto parsed = parse_trimmed(value->string())) return saturating_round(*parsed);
      return fallback;
    default:
      return fallback;
  }
}

double json_float(std::optional<JsonValue> value, double fallback) noexcept {
  if (!value) return fallback;
  if (value->is_number()) return value->number();
  if (value->is_string()) return parse_trimmed(value->string()).value_or(fallback);
  return fallback;
}

std::optional<std::string> json_text(std::optional<JsonValue> value) {
  if (!value) return std::nullopt;
  switch (value->kind()) {
    case JsonKind::string:
      return std::string(value->string());
    case JsonKind::boolean:
      return std::string(value->boolean() ? "true" : "false");
    case JsonKind::int64:
    case JsonKind::uint64:
    case JsonKind::float64: {
      std::string text;
      // Numbers come back as their JSON text.
      append_json_number(text, *value);
      return text;
    }
    default:
      return std::nullopt;
  }
}

bool json_truthy(std::optional<JsonValue> value) noexcept {
  if (!value) return false;
  switch (value->kind()) {
    case JsonKind::boolean:
      return value->boolean();
    case JsonKind::int64:
      return value->int64() != 0;
    case JsonKind::uint64:
      return value->uint64() != 0;
    case JsonKind::float64:
      return value->float64() != 0.0;
    case JsonKind::string: {
      std::string_view text = value->string();
      // The string is not trimmed, so " 0" counts as true.
      return !(text.empty() || text == "0" || text == "false" || text == "False");
    }
    default:
      return false;
  }
}

double json_bar_length(std::optional<JsonValue> value) noexcept {
  constexpr double kCommonTime = 4.0;
  if (!value) return kCommonTime;
  // Numbers are taken as they are, zero and negative values included.
  if (value->is_number()) return value->number();
  if (!value->is_string()) return kCommonTime;
  std::string_view text = trim_unicode_space(value->string());
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto upper = parse_trimmed(text.substr(0, slash));
    auto lower = parse_trimmed(text.substr(slash + 1));
    // 4 × left ÷ right: "3/4" gives 3 and "6/8" gives 3. A right side that is zero, negative or
    // not numeric falls through to parsing the whole text.
    if (upper && lower && *lower > 0) return *upper * 4 / *lower;
  }
  return parse_double(text).value_or(kCommonTime);
}

}  // namespace vorlia
