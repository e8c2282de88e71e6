#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.hpp"

using namespace vorlia;

namespace {

struct Utf8Case {
  std::string bytes;
  std::u32string characters;  // empty with valid == false
  bool valid = true;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << testing::PrintToString(c.bytes); }

class Utf8 : public testing::TestWithParam<Utf8Case> {};

template <class Unit>
std::u32string decoded(const std::string& bytes, size_t characters) {
  std::vector<Unit> units(characters + 1, Unit(0x5A));  // one spare unit shows an overrun
  Unit* end = decode_utf8(bytes, units.data());
  EXPECT_EQ(size_t(end - units.data()), characters);
  EXPECT_EQ(units.back(), Unit(0x5A));
  return std::u32string(units.begin(), units.begin() + std::ptrdiff_t(characters));
}

TEST_P(Utf8, MeasuresAndDecodesInTheNarrowestUnit) {
  const Utf8Case& c = GetParam();
  Utf8Extent extent;
  ASSERT_EQ(add_utf8_extent(extent, c.bytes), c.valid);
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(extent.characters, c.characters.size());
  char32_t widest = 0;
  for (char32_t code : c.characters) widest = std::max(widest, code);
  // ASCII in runs of eight is not looked at one by one: only the width class matters.
  EXPECT_EQ(extent.widest < 0x80, widest < 0x80);
  if (widest >= 0x80) {
    EXPECT_EQ(extent.widest, widest);
  }
  EXPECT_EQ(decoded<char32_t>(c.bytes, extent.characters), c.characters);
  if (widest <= 0xFFFF) {
    EXPECT_EQ(decoded<char16_t>(c.bytes, extent.characters), c.characters);
  }
  if (widest <= 0xFF) {
    EXPECT_EQ(decoded<unsigned char>(c.bytes, extent.characters), c.characters);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8,
                         testing::Values(Utf8Case{"", U""}, Utf8Case{"abc", U"abc"},
                                         Utf8Case{"0123456789abcdefXYZ", U"0123456789abcdefXYZ"},
                                         Utf8Case{std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
                                         Utf8Case{"caf\xC3\xA9 au lait, \xC3\xBF", U"caf\u00E9 au lait, \u00FF"},
                                         Utf8Case{"<text>\xE8\xA7\x92\xEF\xBC\xAD</text> and more ascii",
                                                  U"<text>\u89D2\uFF2D</text> and more ascii"},
                                         Utf8Case{"12345678\xF0\x9F\x8E\xB5\xC4\x80", U"12345678\U0001F3B5\u0100"},
                                         Utf8Case{"\xFF", U"", false}, Utf8Case{"abcdefgh\xC3", U"", false},
                                         Utf8Case{"\xE0\x80\xAF", U"", false}, Utf8Case{"\xED\xA0\x80", U"", false},
                                         Utf8Case{"\xF4\x90\x80\x80", U"", false}, Utf8Case{"\xC3\x28", U"", false}));

TEST(Utf8Extent, AddsUpAcrossPieces) {
  Utf8Extent extent;
  ASSERT_TRUE(add_utf8_extent(extent, "\xE8\xA7\x92 one"));
  ASSERT_TRUE(add_utf8_extent(extent, "two \xC3\xA9"));
  EXPECT_EQ(extent.characters, 10u);
  EXPECT_EQ(extent.widest, U'\u89D2');
}

// ASCII is skipped in blocks of up to 64 bytes: a wide or a bad byte at any
// place in or after a block is still seen.
TEST(Utf8Extent, SeesEveryBytePastAnAsciiRun) {
  for (size_t run = 0; run <= 140; ++run) {
    const std::string ascii(run, 'a');
    const std::string tail(70, 'b');
    Utf8Extent extent;
    ASSERT_TRUE(add_utf8_extent(extent, ascii + "\xC3\xA9" + tail)) << run;
    EXPECT_EQ(extent.characters, run + 1 + tail.size()) << run;
    EXPECT_EQ(extent.widest, U'\u00E9') << run;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xFF" + tail)) << run;
    EXPECT_FALSE(is_valid_utf8(ascii + "\xE8\xA7")) << run;
  }
}

// ASCII is widened in vector blocks of 16 or 32 bytes: a character past a
// run of any length lands in its place, in units of every width.
TEST(Utf8Decode, PlacesEveryCharacterPastAnAsciiRun) {
  for (size_t run = 0; run <= 140; ++run) {
    std::string bytes(run, 'a');
    std::u32string characters(run, U'a');
    for (size_t i = 0; i < run; ++i) bytes[i] = characters[i] = char(0x21 + i % 90);
    bytes += "\xC3\xA9" + std::string(run % 41, 'z');
    characters += U'\u00E9' + std::u32string(run % 41, U'z');
    EXPECT_EQ(decoded<unsigned char>(bytes, characters.size()), characters) << run;
    EXPECT_EQ(decoded<char16_t>(bytes, characters.size()), characters) << run;
    EXPECT_EQ(decoded<char32_t>(bytes, characters.size()), characters) << run;
  }
}

}  // namespace
