/*
 * Table tests for the JSON coercion helpers. Each row pairs JSON text with the expected result,
 * and a null pointer stands for a missing key. The rows pin down rounding of halves away from
 * zero, saturation at the int64 limits, trimming of Unicode space inside strings, and the default
 * given back for anything that does not convert.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "json/json_reader.hpp"
#include "score_json/json_coerce.hpp"

using namespace vorlia;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Applies a rule to the value of the text; a null pointer stands for a missing key.
template <class Rule>
auto apply(const char* json, Rule rule) {
  // The generic lambdas are instantiated separately for nullopt and for the node, and both calls
  // must give the same type for `auto` to deduce.
  if (json == nullptr) return rule(std::nullopt);
  auto document = read_json(json);
  // A row whose text does not parse is reported with that text.
  EXPECT_TRUE(document) << json;
  return rule(document->root());
}

TEST(ChartJsonCoerce, JsonInt) {
  const std::pair<const char*, int64_t> rows[] = {
      {"480", 480},
      {"18446744073709551615", kMax},
      {"-9223372036854775808", kMin},
      {"479.5", 480},
      {"-2.5", -3},
      {"1e300", kMax},
      {"-1e300", kMin},
      {"\"480\"", 480},
      {"\" 480\\u3000\\n\"", 480},
      {"\"479.5\"", 480},
      {"\"4.8e2\"", 480},
      {"\"inf\"", kMax},
      {"\"-Infinity\"", kMin},
      {"\"NaN\"", 0},
      {"\"abc\"", 7},
      {"\"\"", 7},
      {"\"0x10\"", 7},
      {"null", 7},
      {"true", 7},
      {"[1]", 7},
      {"{}", 7},
      {nullptr, 7},
  };
  for (auto [json, expected] : rows)
    EXPECT_EQ(apply(json, [](auto v) { return json_int(v, 7); }), expected) << (json ? json : "missing");
}

TEST(ChartJsonCoerce, JsonFloat) {
  // Numbers pass through unrounded; strings are trimmed and read; booleans, null and a missing key
  // give the default 9.
  const std::pair<const char*, double> rows[] = {
      {"1", 1.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"-0.25", -0.25},
      {"\" 0.5 \"", 0.5},
      {"\"-inf\"", -std::numeric_limits<double>::infinity()},
      {"\"x\"", 9.0},
      {"true", 9.0},
      {"null", 9.0},
      {nullptr, 9.0},
  };
  for (auto [json, expected] : rows)
    EXPECT_EQ(apply(json, [](auto v) { return json_float(v, 9.0); }), expected) << (json ? json : "missing");
  // Checked apart from the table because NaN never compares equal to itself.
  EXPECT_TRUE(std::isnan(apply("\"nan\"", [](auto v) { return json_float(v, 9.0); })));
}

TEST(ChartJsonCoerce, JsonText) {
  // Numbers keep their JSON spelling, and booleans become their words; null, arrays, objects and a
  // missing key give no text.
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"\"abc\"", "abc"},     {"\"\"", ""},
      {"true", "true"},       {"false", "false"},
      {"12", "12"},           {"-3", "-3"},
      {"1.5", "1.5"},         {"18446744073709551615", "18446744073709551615"},
      {"null", std::nullopt}, {"[]", std::nullopt},
      {"{}", std::nullopt},   {nullptr, std::nullopt},
  };
  for (const auto& [json, expected] : rows)
    EXPECT_EQ(apply(json, [](auto v) { return json_text(v); }), expected) << (json ? json : "missing");
}

TEST(ChartJsonCoerce, JsonTruthy) {
  // Only "", "0", "false" and "False" count as false strings, so "FALSE" and the untrimmed " 0"
  // are true; arrays and objects are false.
  const std::pair<const char*, bool> rows[] = {
      {"true", true},      {"false", false},     {"0", false},         {"0.0", false},
      {"-0.0", false},     {"2", true},          {"0.5", true},        {"18446744073709551615", true},
      {"\"\"", false},     {"\"0\"", false},     {"\"false\"", false}, {"\"False\"", false},
      {"\"FALSE\"", true}, {"\"no\"", true},     {"\" 0\"", true},     {"null", false},
      {"[1]", false},      {"{\"a\":1}", false}, {nullptr, false},
  };
  for (auto [json, expected] : rows)
    EXPECT_EQ(apply(json, [](auto v) { return json_truthy(v); }), expected) << (json ? json : "missing");
}

TEST(ChartJsonCoerce, JsonBarLength) {
  // A missing or unusable value gives 4. "n/d" gives 4·n/d, so "6/8" is 3, "7/4" is 7 and "1.5/2"
  // is 3. A zero or negative denominator, a part that is not a number, or a second slash falls
  // back to 4.
  const std::pair<const char*, double> rows[] = {
      {nullptr, 4},   {"3", 3},           {"2.5", 2.5},     {"\"3/4\"", 3},     {"\"6/8\"", 3},
      {"\"7/4\"", 7}, {"\" 3 / 4 \"", 3}, {"\"1.5/2\"", 3}, {"\"3/0\"", 4},     {"\"3/-4\"", 4},
      {"\"x/4\"", 4}, {"\"3/4/4\"", 4},   {"\"3\"", 3},     {"\" 3.5 \"", 3.5}, {"\"abc\"", 4},
      {"null", 4},    {"true", 4},        {"[3]", 4},       {"{}", 4},
  };
  for (auto [json, expected] : rows)
    EXPECT_EQ(apply(json, [](auto v) { return json_bar_length(v); }), expected) << (json ? json : "missing");
}

TEST(ChartJsonCoerce, SaturatingRound) {
  // Halves round away from zero. 9223372036854775807.0 is 2^63 as a double and still saturates to
  // kMax, and NaN gives 0.
  EXPECT_EQ(saturating_round(0.5), 1);
  EXPECT_EQ(saturating_round(-0.5), -1);
  EXPECT_EQ(saturating_round(9223372036854775807.0), kMax);
  EXPECT_EQ(saturating_round(-9223372036854775808.0), kMin);
  EXPECT_EQ(saturating_round(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
