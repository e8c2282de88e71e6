/*
 * Checks that the word-at-a-time and block JSON scanners stop at the same byte as plain bytewise
 * loops over is_json_space and is_string_stop. Random texts, mostly whitespace or mostly letters,
 * with quotes, backslashes, control bytes and high bytes mixed in, are scanned from many starting
 * offsets.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "json/byte_scan.hpp"

using namespace vorlia;

namespace {

const char* reference_space(const char* p, const char* end) {
  while (p != end && is_json_space(*p)) ++p;
  return p;
}

const char* reference_plain(const char* p, const char* end) {
  while (p != end && !is_string_stop(*p)) ++p;
  return p;
}

// Runs of bytes drawn mostly from the interesting ones, at every length and
// alignment up to a few blocks.
std::string random_text(std::mt19937& random, bool spaces) {
  static const std::string space_bytes = " \n\r\t";
  static const std::string other_bytes =
      "\"\\\x1F\x20\x21\x7F\x80\xC3\xFF"
      "a0{\x0B\x0C";
  std::uniform_int_distribution<int> length(0, 40), pick(0, 99), any_byte(0, 255);
  std::string text(size_t(length(random)), ' ');
  for (char& c : text) {
    int choice = pick(random);
    // About 85 in 100 bytes are the common kind for the run, 12 come from the listed edge bytes,
    // and 3 are any byte at all.
    if (choice < 85) {
      c = spaces ? space_bytes[size_t(choice) % space_bytes.size()] : char('a' + choice % 26);
    } else if (choice < 97) {
      c = other_bytes[size_t(choice) % other_bytes.size()];
    } else {
      c = char(any_byte(random));
    }
  }
  return text;
}

TEST(JsonByteScan, WordAndBlockScansAgreeWithBytewiseScans) {
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(random, round % 2 == 0);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Stepping by 1 to 3 bytes varies where each scan starts relative to word and block alignment.
    // The break ends the loop once the empty range at end has been checked.
    for (const char* p = begin; p <= end; p += 1 + round % 3) {
      ASSERT_EQ(skip_json_space_by_words(p, end), reference_space(p, end)) << testing::PrintToString(text);
      ASSERT_EQ(skip_string_plain_by_words(p, end), reference_plain(p, end)) << testing::PrintToString(text);
      ASSERT_EQ(skip_json_space(p, end), reference_space(p, end)) << testing::PrintToString(text);
      ASSERT_EQ(skip_string_plain(p, end), reference_plain(p, end)) << testing::PrintToString(text);
      if (p == end) break;
    }
  }
}

}  // namespace
