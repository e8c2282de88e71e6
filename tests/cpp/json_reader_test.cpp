/*
 * Checks read_json and json_error_text from the outside: each malformed text must give one exact
 * message that names the fault with its line and column, and each well-formed text must give the
 * kinds, values and member order the tests expect. Faults go through message_of, which turns a
 * successful read into the string "no fault", so passing texts share the fault table. Later tests
 * walk the document through root(), elements(), members() and find(). The last two tests pass a
 * JsonArrayClaim that takes whole arrays over from the reader, to show how node numbers and faults
 * behave around them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "json/json_reader.hpp"

using namespace vorlia;

namespace {

// One row of the fault table: the input and the whole text json_error_text must give for it,
// position included.
struct FaultCase {
  std::string text;
  std::string message;
};

// Lets gtest name a failing row by its quoted input rather than by the raw bytes of the struct.
void PrintTo(const FaultCase& fault_case, std::ostream* out) { *out << testing::PrintToString(fault_case.text); }

// Folds success into the sentinel "no fault", so one string comparison covers both outcomes; the
// error is read only when there is no document.
std::string message_of(std::string_view text) {
  auto document = read_json(text);
  if (document) return "no fault";
  return json_error_text(document.error());
}

// depth opening brackets then as many closing ones: nested(128) is 128 arrays, each holding the
// next, the deepest one empty.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class JsonReaderFault : public testing::TestWithParam<FaultCase> {};

TEST_P(JsonReaderFault, ReportsFaultAndPosition) {
  EXPECT_EQ(message_of(GetParam().text), GetParam().message) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderFault,
    testing::Values(
        FaultCase{"", "EOF while parsing a value at line 1 column 0"},
        FaultCase{"  \n ", "EOF while parsing a value at line 2 column 1"},
        FaultCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        FaultCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        FaultCase{"tru", "EOF while parsing a value at line 1 column 3"},
        FaultCase{"-", "EOF while parsing a value at line 1 column 1"},
        FaultCase{"1.", "EOF while parsing a value at line 1 column 2"},
        FaultCase{"1e+", "EOF while parsing a value at line 1 column 3"},
        FaultCase{"[", "EOF while parsing a list at line 1 column 1"},
        FaultCase{"[1 ", "EOF while parsing a list at line 1 column 3"},
        FaultCase{"{", "EOF while parsing an object at line 1 column 1"},
        FaultCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        FaultCase{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        FaultCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        FaultCase{"\"ab\\", "EOF while parsing a string at line 1 column 4"},
        FaultCase{"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        FaultCase{"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
        FaultCase{"\"\xE3\x81", "EOF while parsing a string at line 1 column 3"},
        FaultCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        FaultCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        FaultCase{"[1}", "expected `,` or `]` at line 1 column 3"},
        FaultCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        FaultCase{"trux", "expected ident at line 1 column 4"},
        FaultCase{"[nulL]", "expected ident at line 1 column 5"}, FaultCase{"x", "expected value at line 1 column 1"},
        FaultCase{"[,1]", "expected value at line 1 column 2"}, FaultCase{"+1", "expected value at line 1 column 1"},
        FaultCase{".5", "expected value at line 1 column 1"}, FaultCase{"NaN", "expected value at line 1 column 1"},
        FaultCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        FaultCase{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        FaultCase{"01", "invalid number at line 1 column 2"}, FaultCase{"-a", "invalid number at line 1 column 2"},
        FaultCase{"- 1", "invalid number at line 1 column 2"}, FaultCase{"1.e3", "invalid number at line 1 column 3"},
        FaultCase{"1ex", "invalid number at line 1 column 3"},
        FaultCase{"1e400", "number out of range at line 1 column 5"},
        FaultCase{"[-1.5e99999999999999999999]", "number out of range at line 1 column 26"},
        FaultCase{std::string(400, '9'), "number out of range at line 1 column 400"},
        FaultCase{"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        FaultCase{"\"a\xC0\xAF\"", "invalid unicode code point at line 1 column 3"},
        FaultCase{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        FaultCase{"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
        FaultCase{"\"\xE3\x81\"", "invalid unicode code point at line 1 column 2"},
        FaultCase{"\"a\\n\xFF\"", "invalid unicode code point at line 1 column 5"},
        FaultCase{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        FaultCase{"\"\\t\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        FaultCase{std::string("\"\0\"", 3),
                  "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        FaultCase{"{1:2}", "key must be a string at line 1 column 2"},
        FaultCase{"{\"a\":1,2}", "key must be a string at line 1 column 8"},
        FaultCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        FaultCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        FaultCase{"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
        FaultCase{"\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 8"},
        FaultCase{"\"\\ud800\\n\"", "lone leading surrogate in hex escape at line 1 column 9"},
        FaultCase{"\"\\ud800\\x\"", "lone leading surrogate in hex escape at line 1 column 9"},
        FaultCase{"[1,]", "trailing comma at line 1 column 4"},
        FaultCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        FaultCase{"[\n1,\n]", "trailing comma at line 3 column 1"},
        FaultCase{"1 2", "trailing characters at line 1 column 3"},
        FaultCase{"{}}", "trailing characters at line 1 column 3"},
        FaultCase{"1\f", "trailing characters at line 1 column 2"},
        FaultCase{"null\v", "trailing characters at line 1 column 5"},
        FaultCase{"[]\n\xC2\xA0", "trailing characters at line 2 column 1"},
        FaultCase{std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
        FaultCase{std::string(128, '[') + "{", "recursion limit exceeded at line 1 column 129"},
        FaultCase{std::string(100'000, '['), "recursion limit exceeded at line 1 column 129"},
        FaultCase{nested(128), "no fault"}, FaultCase{"{\"a\":" + nested(127) + "}", "no fault"},
        FaultCase{" \t\r\n{} \t\r\n", "no fault"}));

// Integers take int64, then uint64, and become float64 only when neither holds them; a fraction or
// exponent always gives float64. "-0" stays int64 zero, and "1e-400" underflows to 0.0 without a
// fault, unlike "1e400" in the fault table.
TEST(JsonReaderNumbers, KeepsIntegersThatFitAndFallsBackToDouble) {
  struct Row {
    const char* text;
    JsonKind kind;
    double value;
  };
  const Row rows[] = {
      {"0", JsonKind::int64, 0},
      {"-0", JsonKind::int64, 0},
      {"9223372036854775807", JsonKind::int64, 9223372036854775807.0},
      {"-9223372036854775808", JsonKind::int64, -9223372036854775808.0},
      {"9223372036854775808", JsonKind::uint64, 9223372036854775808.0},
      {"18446744073709551615", JsonKind::uint64, 18446744073709551615.0},
      {"18446744073709551616", JsonKind::float64, 18446744073709551616.0},
      {"-9223372036854775809", JsonKind::float64, -9223372036854775809.0},
      {"1.0", JsonKind::float64, 1.0},
      {"1e2", JsonKind::float64, 100.0},
      {"-2.5E-1", JsonKind::float64, -0.25},
      {"1e-400", JsonKind::float64, 0.0},
      {"0.1", JsonKind::float64, 0.1},
      {"1.7976931348623157e308", JsonKind::float64, 1.7976931348623157e308},
  };
  // number() is compared with a double, so 2^64 − 1 and 2^64 both round to 2^64 here; the getters
  // below check the exact integer bounds.
  for (const Row& row : rows) {
    auto document = read_json(row.text);
    ASSERT_TRUE(document) << row.text;
    JsonValue value = document->root();
    EXPECT_EQ(value.kind(), row.kind) << row.text;
    EXPECT_EQ(value.number(), row.value) << row.text;
  }
  auto max = read_json("18446744073709551615");
  EXPECT_EQ(max->root().uint64(), 18446744073709551615u);
  auto min = read_json("-9223372036854775808");
  EXPECT_EQ(min->root().int64(), INT64_MIN);
  // A negative zero with a fraction is float64 and keeps its sign bit.
  auto negative_zero = read_json("-0.0");
  EXPECT_TRUE(std::signbit(negative_zero->root().float64()));
}

// Decimals at and past the limits of the one-division path (2^53 in the
// digits, 22 places) read as the correctly rounded double all the same.
TEST(JsonReaderNumbers, DecimalsRoundAsStrtod) {
  for (const char* text :
       {"0.1", "-0.3", "2.675", "9007199254740992.0", "9007199254740993.0", "900719925474099.3", "900719925474099.7",
        "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000001", "123.4567890123456789",
        "-0.000", "4503599627370497.5", "0.1000000000000000055511151231257827"}) {
    auto document = read_json(text);
    ASSERT_TRUE(document) << text;
    ASSERT_EQ(document->root().kind(), JsonKind::float64) << text;
    // strtod gives the reference rounding; the sign is compared on its own because EXPECT_EQ
    // treats -0.0 and 0.0 as equal, so "-0.000" would otherwise pass unchecked.
    double expected = std::strtod(text, nullptr);
    EXPECT_EQ(document->root().float64(), expected) << text;
    EXPECT_EQ(std::signbit(document->root().float64()), std::signbit(expected)) << text;
  }
}

TEST(JsonReaderStrings, DecodesEscapesAndKeepsUtf8) {
  auto document = read_json(R"(["plain", "a\n\u00e9\ud83d\ude00\/\"\\\b\f\r\t", "é😀", "", "\u0000x", "tail\u0041"])");
  ASSERT_TRUE(document);
  std::vector<std::string> texts;
  for (JsonValue element : document->root().elements()) texts.emplace_back(element.string());
  const std::vector<std::string> expected = {
      "plain", "a\n\xC3\xA9\xF0\x9F\x98\x80/\"\\\b\f\r\t", "\xC3\xA9\xF0\x9F\x98\x80", "", std::string("\0x", 2),
      "tailA"};
  EXPECT_EQ(texts, expected);
}

TEST(JsonReaderObjects, LastDuplicateKeyWinsAndMembersStayInOrder) {
  auto document = read_json(R"({"a": 1, "b": {"a": [1, [2, 3], {}]}, "a": 2, "\u0061": 3, "c": []})");
  ASSERT_TRUE(document);
  JsonValue root = document->root();
  EXPECT_EQ(root.size(), 5u);
  EXPECT_EQ(root.find("a")->int64(), 3);
  EXPECT_FALSE(root.find("A"));
  EXPECT_FALSE(root.find("a")->find("a"));
  std::vector<std::string> keys;
  for (JsonMember member : root.members()) keys.emplace_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a", "a", "c"}));

  JsonValue inner = *root.find("b")->find("a");
  ASSERT_TRUE(inner.is_array());
  std::vector<JsonKind> kinds;
  for (JsonValue element : inner.elements()) kinds.push_back(element.kind());
  EXPECT_EQ(kinds, (std::vector<JsonKind>{JsonKind::int64, JsonKind::array, JsonKind::object}));
  EXPECT_EQ(root.find("c")->size(), 0u);
  // An empty array's range has begin equal to end, so a loop over it runs zero times.
  EXPECT_TRUE(root.find("c")->elements().begin() == root.find("c")->elements().end());
}

// Literals and strings read as the whole document, and whitespace around them is skipped.
TEST(JsonReaderScalars, ReadsLiteralsAtTopLevel) {
  EXPECT_EQ(read_json("true")->root().kind(), JsonKind::boolean);
  EXPECT_TRUE(read_json("true")->root().boolean());
  EXPECT_FALSE(read_json(" false ")->root().boolean());
  EXPECT_EQ(read_json("null")->root().kind(), JsonKind::null);
  EXPECT_EQ(read_json("\"x\"")->root().string(), "x");
}

// Takes the arrays of one key by skipping to their first `]`, and notes
// every array it is offered.
struct SkippingClaim final : JsonArrayClaim {
  std::string_view taken_key;
  // Each offer as key, depth and node number, in the order the reader made them.
  std::vector<std::tuple<std::string, int, size_t>> offers;

  explicit SkippingClaim(std::string_view key) : taken_key(key) {}

  // Returning nullptr declines and leaves the array to the reader; taking returns the character
  // after the first `]` found, and the reader resumes there. first must be the `[` itself.
  const char* read_array(std::string_view key, int depth, const char* first, const char* end, size_t node) override {
    offers.emplace_back(std::string(key), depth, node);
    if (key != taken_key || *first != '[') return nullptr;
    const char* close = std::find(first, end, ']');
    return close == end ? nullptr : close + 1;
  }
};

// Node numbers count keys as well as values and skip what a claim took: root 0, key "take" 1, its
// array 2, key "keep" 3, its array 4, element 3 node 5, key "o" 6, inner object 7, its key 8, its
// array 9, key "list" 10, its array 11. Only arrays that are member values are offered, at depth 1
// in the root object and 2 one object down. A taken array stays in the tree, empty.
TEST(JsonReaderClaim, TakenArraysStayEmptyAndTheRestReadsOn) {
  SkippingClaim claim("take");
  auto document = read_json(R"({"take": [1, 2], "keep": [3], "o": {"take": [4]}, "list": [[5]], "n": 6})", claim);
  ASSERT_TRUE(document);
  using Offer = std::tuple<std::string, int, size_t>;
  EXPECT_EQ(claim.offers, (std::vector<Offer>{{"take", 1, 2}, {"keep", 1, 4}, {"take", 2, 9}, {"list", 1, 11}}));
  JsonValue root = document->root();
  EXPECT_EQ(root.size(), 5u);
  ASSERT_TRUE(root.find("take") && root.find("take")->is_array());
  EXPECT_EQ(root.find("take")->size(), 0u);
  EXPECT_EQ(root.find("take")->node(), root.node() + 2);
  EXPECT_EQ(root.find("keep")->size(), 1u);
  EXPECT_EQ(root.find("o")->find("take")->size(), 0u);
  EXPECT_EQ(root.find("list")->size(), 1u);
  EXPECT_EQ(root.find("n")->int64(), 6);
}

// A fault that follows a taken array must read the same with the claim as without it, in kind and
// in position.
TEST(JsonReaderClaim, FaultsAroundTakenArraysAreTheReaders) {
  for (const char* text : {R"({"take": [1], "x": })", R"({"take": [1] "x": 1})", R"({"take": [1]], "x": 1})",
                           R"({"take": [1], "x": [})", "{\"take\": [1],\n \"x\": 1,}"}) {
    SkippingClaim claim("take");
    auto taken = read_json(text, claim);
    ASSERT_FALSE(taken) << text;
    EXPECT_EQ(json_error_text(taken.error()), message_of(text)) << text;
  }
}

}  // namespace
