/*
 * Checks the Regex wrapper. Compile errors carry the library's message and offset, and
 * regex_search fills capture views and returns the byte offset where the match ends.
 */
#include <gtest/gtest.h>

#include <array>

#include "text/regex.hpp"

using namespace vorlia;

TEST(Regex, CompileFailureCarriesTheLibraryMessageAndOffset) {
  auto regex = Regex::compile("ab(c", 0);
  ASSERT_FALSE(regex);
  EXPECT_NE(regex.error().find("missing closing parenthesis"), std::string::npos) << regex.error();
  EXPECT_TRUE(regex.error().ends_with(" at offset 4")) << regex.error();
}

TEST(Regex, SearchFillsGroupsAndLeavesTheRestEmpty) {
  auto regex = Regex::compile(R"re((\d+)(x)?:(\w+))re", 0);
  ASSERT_TRUE(regex) << regex.error();
  // Slots past the pattern's groups, and groups that took no part, must be set empty so the stale
  // fill does not survive. Searching from offset 3 skips the first match.
  RegexMatchData data(4);
  // One slot more than the pattern has groups, and a group that took no part.
  std::array<std::string_view, 5> groups;
  groups.fill("stale");
  std::string_view subject = "12:ab 34:cd";
  auto end = regex_search(*regex, subject, 3, data, groups);
  ASSERT_EQ(end, subject.size());
  EXPECT_EQ(groups[0], "34:cd");
  EXPECT_EQ(groups[1], "34");
  EXPECT_EQ(groups[2], "");
  EXPECT_EQ(groups[3], "cd");
  EXPECT_EQ(groups[4], "");
  EXPECT_FALSE(regex_search(*regex, subject, end.value(), data, groups));
}

TEST(Regex, InvalidUtf8NeverMatchesACharacterButTheValidRestDoes) {
  auto regex = Regex::compile("^.(.)$", PCRE2_DOTALL);
  ASSERT_TRUE(regex) << regex.error();
  RegexMatchData data(2);
  std::array<std::string_view, 2> groups;
  // The invalid byte 0xFF matches no character even with PCRE2_DOTALL, while two two-byte
  // characters match as two characters and end at byte 4.
  EXPECT_FALSE(regex_search(*regex, "a\xff", 0, data, groups));
  auto end = regex_search(*regex, "\xc3\xa9\xc3\xa8", 0, data, groups);
  ASSERT_EQ(end, 4u);
  EXPECT_EQ(groups[1], "\xc3\xa8");
}
