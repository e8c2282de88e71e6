/*
 * Checks how JSON numbers are written back as text: integers keep all their digits even past 64
 * bits, other numbers print as the shortest double without an exponent, and non-number values
 * write nothing.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "json/json_number_text.hpp"
#include "json/json_reader.hpp"

using namespace vorlia;

namespace {

std::string number_text(std::string_view json) {
  auto document = read_json(json);
  std::string out;
  // A document that fails to read leaves the text empty; the rows with a string and with true show
  // that a non-number root adds nothing either.
  if (document) append_json_number(out, document->root());
  return out;
}

TEST(JsonNumberText, WritesIntegersAsDigitsAndFloatsShortestWithoutExponent) {
  const std::pair<const char*, const char*> rows[] = {
      {"0", "0"},
      {"-12", "-12"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"2.0", "2"},
      {"150", "150"},
      {"0.1", "0.1"},
      {"-1.5", "-1.5"},
      {"1e21", "1000000000000000000000"},
      {"1.25e-5", "0.0000125"},
      {"123456789012345678901234567890", "123456789012345680000000000000"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"-0.0", "-0"},
      {"12.5e1", "125"},
      {"1.5e-7", "0.00000015"},
      {"\"12\"", ""},
      {"true", ""},
  };
  for (auto [json, text] : rows) EXPECT_EQ(number_text(json), text) << json;
}

TEST(JsonNumberText, ExtremeDoublesReadBack) {
  for (double value : {5e-324, 2.2250738585072014e-308, -1.7976931348623157e308, 1.0 / 3.0, -0.0, 1e300}) {
    std::string out;
    append_json_double(out, value);
    EXPECT_EQ(out.find_first_of("eE"), std::string::npos) << out;
    double back = 0;
    // Reading the text back must give the same double, so the shortest digits still round-trip.
    // Because -0.0 equals 0.0 under ==, its sign is not checked here.
    std::from_chars(out.data(), out.data() + out.size(), back);
    EXPECT_EQ(back, value) << out;
  }
}

}  // namespace
