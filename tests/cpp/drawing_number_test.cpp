/*
 * Checks the number-to-text helpers that drawing uses. Most of them are checked against
 * parameterised tables of boundary values: ties, neighbours of ties, signed zero, NaN, infinities
 * and int64 extremes. format_number also gets a bulk test that compares its fixed-form output with
 * std::to_chars for tens of thousands of values, both hand-picked ties and seeded random ones.
 * Integer writers are compared with std::to_chars at each digit-count boundary.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "drawing/number_text.hpp"
#include "text/append_number.hpp"

using namespace vorlia;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RoundCase {
  double value;
  int64_t expected;
};

class DrawingRoundEven : public testing::TestWithParam<RoundCase> {};

// The streamed input makes the failing row visible beside gtest's value comparison.
TEST_P(DrawingRoundEven, Value) { EXPECT_EQ(round_even(GetParam().value), GetParam().expected) << GetParam().value; }

// Exact halves go to the even neighbour (2.5 to 2, 3.5 to 4, -2.5 to -2), while the doubles one
// step off a tie round normally. 2^52 - 0.5 is still a tie and goes up to the even 2^52. NaN gives
// 0, and magnitudes beyond int64, infinity included, saturate to the int64 limits.
INSTANTIATE_TEST_SUITE_P(Table, DrawingRoundEven,
                         testing::Values(RoundCase{2.5, 2}, RoundCase{3.5, 4}, RoundCase{-2.5, -2}, RoundCase{-3.5, -4},
                                         RoundCase{0.5, 0}, RoundCase{-0.5, 0}, RoundCase{1.5, 2},
                                         RoundCase{2.4999999999999996, 2}, RoundCase{2.5000000000000004, 3},
                                         RoundCase{-14.0, -14}, RoundCase{kNaN, 0}, RoundCase{0.49999999999999994, 0},
                                         RoundCase{4503599627370495.5, 4503599627370496},
                                         RoundCase{-4503599627370494.5, -4503599627370494},
                                         RoundCase{4503599627370497.0, 4503599627370497},
                                         RoundCase{9007199254740994.0, 9007199254740994},
                                         RoundCase{1e300, std::numeric_limits<int64_t>::max()},
                                         RoundCase{-1e300, std::numeric_limits<int64_t>::min()},
                                         RoundCase{kInf, std::numeric_limits<int64_t>::max()},
                                         RoundCase{-9223372036854775808.0, std::numeric_limits<int64_t>::min()}));

struct TextCase {
  double value;
  const char* expected;
};

// These overloads let gtest name a failing row by its text or value instead of dumping the
// struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expected; }
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.value; }

// The smallest subnormal double written out positionally, which shows that append_float_text never
// falls back to exponent form.
const std::string kSmallestSubnormal = "0." + std::string(323, '0') + "5";

// The leading '<' checks that append adds to existing text rather than replacing it; substr(1)
// then drops it. If append overwrote the string, the first character of its output would be lost
// and the row would fail.
std::string text_of(void (*append)(std::string&, double), double value) {
  std::string out = "<";
  append(out, value);
  return out.substr(1);
}

class DrawingFloatText : public testing::TestWithParam<TextCase> {};

TEST_P(DrawingFloatText, Value) { EXPECT_EQ(text_of(append_float_text, GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Table, DrawingFloatText,
                         testing::Values(TextCase{16.0, "16"}, TextCase{1e21, "1000000000000000000000"},
                                         TextCase{1e-7, "0.0000001"}, TextCase{0.1, "0.1"},
                                         TextCase{32.0 * (16.0 / 56.0), "9.142857142857142"},
                                         TextCase{-4.428571428571427, "-4.428571428571427"}, TextCase{38400.0, "38400"},
                                         TextCase{-3.0, "-3"}, TextCase{0.0, "0"}, TextCase{1.5, "1.5"},
                                         TextCase{5e-324, kSmallestSubnormal.c_str()}));

class DrawingFormatNumber : public testing::TestWithParam<TextCase> {};

// Six significant digits with trailing zeros dropped. Below 1e-4 or from 1e6 upward the text takes
// exponent form with at least two exponent digits. Negative zero prints as "0" and NaN as "nan".
TEST_P(DrawingFormatNumber, Value) { EXPECT_EQ(format_number(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, DrawingFormatNumber,
    testing::Values(TextCase{118.0, "118"}, TextCase{-37200.0, "-37200"}, TextCase{64.0 / 7.0, "9.14286"},
                    TextCase{0.0001, "0.0001"}, TextCase{0.00001, "1e-05"}, TextCase{0.000015, "1.5e-05"},
                    TextCase{1234567.0, "1.23457e+06"}, TextCase{1e100, "1e+100"}, TextCase{-2.5e-7, "-2.5e-07"},
                    TextCase{0.0, "0"}, TextCase{-0.0, "0"}, TextCase{150.0, "150"}, TextCase{2.5, "2.5"},
                    TextCase{0.125, "0.125"}, TextCase{100000.0, "100000"}, TextCase{1000000.0, "1e+06"},
                    // Exact ties go to the even digit; a carry keeps every digit.
                    TextCase{999999.5, "1000000"}, TextCase{123456.5, "123456"}, TextCase{123457.5, "123458"},
                    TextCase{12345.25, "12345.2"}, TextCase{12345.75, "12345.8"}, TextCase{1.0000005, "1"},
                    TextCase{kNaN, "nan"}));

// The fixed text that format_number gives between 1e-4 and 1e6, made the long
// way: every decimal of the exact value, rounded by the library.
std::string fixed_reference(double value) {
  // The decimal exponent of the leading digit sets the precision 5 - exponent, giving six
  // significant digits. For example, 12.5 has exponent 1, is written with 4 decimals as "12.5000"
  // and is trimmed to "12.5". to_chars rounds from the exact binary value, which makes this the
  // reference for ties.
  const int exponent = int(std::floor(std::log10(std::fabs(value))));
  char digits[400];
  std::string text(digits,
                   std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5 - exponent).ptr);
  // Trimming only runs when there is a decimal point, so integer text such as "100000" keeps its
  // zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// The cases are sorted by the reference rather than by hand, so any value in the fixed range can
// be added.
TEST(DrawingFormatNumber, AgreesWithTheLibraryRounding) {
  std::vector<double> values;
  // Speeds and tempos as charts write them, and their neighbours.
  for (int hundredths = 1; hundredths <= 100'000; hundredths += 7) values.push_back(hundredths / 100.0);
  // Every exact tie in a few decades, and the doubles either side of it.
  for (double tie = 100000.5; tie < 100100.0; tie += 1.0) values.push_back(tie);
  for (double tie = 10000.25; tie < 10100.0; tie += 0.5) values.push_back(tie);
  for (double tie = 0.0001 + 1.0 / 1024.0; tie < 0.02; tie += 1.0 / 1024.0) values.push_back(tie);
  // The count is captured first, so the loop adds neighbours only of the original values and does
  // not run over what it appends.
  const size_t exact = values.size();
  for (size_t k = 0; k < exact; ++k) {
    // The doubles just below and just above each value, so values next to a tie round away from
    // it.
    values.push_back(std::nextafter(values[k], 0.0));
    values.push_back(std::nextafter(values[k], 1e9));
  }
  // A fixed seed makes the random values the same on every run.
  std::mt19937_64 random(12);
  for (int k = 0; k < 20'000; ++k)
    values.push_back(std::ldexp(double(random() >> 11), -53) * std::pow(10.0, k % 10 - 4));
  for (double value : values) {
    // Outside this range format_number uses exponent form, which the reference does not produce.
    if (value < 1e-4 || value >= 1e6) continue;
    // Hexfloat prints the exact bits of a failing value, which a decimal print could hide.
    ASSERT_EQ(format_number(value), fixed_reference(value)) << std::hexfloat << value;
    ASSERT_EQ(format_number(-value), "-" + fixed_reference(value)) << std::hexfloat << value;
  }
}

class DrawingFixed2 : public testing::TestWithParam<TextCase> {};

TEST_P(DrawingFixed2, Value) { EXPECT_EQ(text_of(append_fixed2, GetParam().value), GetParam().expected); }

// Two decimals, rounded from the exact binary value: 0.125 is a tie and goes to the even 0.12,
// 0.375 goes up to 0.38, and 0.3 * 100 lands slightly above 30 but still prints "30.00".
INSTANTIATE_TEST_SUITE_P(Table, DrawingFixed2,
                         testing::Values(TextCase{12.5, "12.50"}, TextCase{0.3 * 100, "30.00"}, TextCase{0.125, "0.12"},
                                         TextCase{0.375, "0.38"}, TextCase{-1.0, "-1.00"}, TextCase{0.0, "0.00"}));

TEST(DrawingSizeText, NeverNegative) {
  std::string out;
  append_size_text(out, -3.0);
  out.push_back(' ');
  append_size_text(out, 2.5);
  out.push_back(' ');
  append_size_text(out, kNaN);
  // Negative and NaN sizes write 0, and 2.5 writes "2" with no fraction.
  EXPECT_EQ(out, "0 2 0");
}

TEST(DecimalText, AgreesWithToChars) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // The values sit on each side of every digit-count boundary, plus both int64 limits.
  for (int64_t value : {int64_t{0}, int64_t{7}, int64_t{10}, int64_t{99}, int64_t{100}, int64_t{305}, int64_t{999},
                        int64_t{1000}, int64_t{4096}, int64_t{9999}, int64_t{10000}, int64_t{10203}, int64_t{99999},
                        int64_t{100000}, int64_t{999999}, int64_t{1000000}, int64_t{123456789}, kMax, kMin}) {
    // Negating int64 min overflows, so max stands in as its partner; min itself is still tested as
    // the first value.
    for (int64_t signed_value : {value, value == kMin ? kMax : -value}) {
      char expected[24];
      char written[kDecimalRoom];
      const std::string_view reference(expected, std::to_chars(expected, expected + 24, signed_value).ptr);
      // write_decimal returns the end of what it wrote into a kDecimalRoom buffer, and that span
      // must match to_chars byte for byte.
      EXPECT_EQ(std::string_view(written, write_decimal(written, signed_value)), reference);
    }
  }
}

TEST(DrawingTwoDigits, Widths) {
  std::string out;
  for (int64_t value : {0, 6, 12, -1, 100}) {
    append_two_digits(out, value);
    out.push_back(' ');
  }
  // Values under 10 are zero-padded to two digits, while negatives and three-digit values are
  // written unchanged, neither padded nor cut.
  EXPECT_EQ(out, "00 06 12 -1 100 ");
}

}  // namespace
