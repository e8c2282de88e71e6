/*
 * Checks read_lyric on lines of the form "bar: words", where `/` splits the words into pieces
 * spread evenly over the bar, each with its text and a fractional bar position. The parameter
 * table covers spacing, empty pieces, line endings, bad numbers, bad text and positions that
 * overflow, and the last test reads from several threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lyric/lyric.hpp"

using namespace vorlia;

namespace {

struct ExpectedWord {
  std::string text;
  Fraction bar;
};

struct LyricCase {
  const char* name;
  std::string text;
  std::vector<ExpectedWord> words;
};

void PrintTo(const LyricCase& c, std::ostream* os) { *os << c.name; }

class LyricRead : public testing::TestWithParam<LyricCase> {};

TEST_P(LyricRead, Words) {
  const LyricCase& c = GetParam();
  Lyric lyric = read_lyric(c.text);
  ASSERT_EQ(word_count(lyric), c.words.size());
  for (size_t i = 0; i < c.words.size(); ++i) {
    EXPECT_EQ(lyric.words[i].text, c.words[i].text) << i;
    EXPECT_EQ(lyric.words[i].bar, c.words[i].bar) << i;
  }
}

// Pieces share the bar by count, empty ones included: "3: la/la/la" places la at 3, 3 + 1/3 = 10/3
// and 3 + 2/3 = 11/3, and in "1: a//b" b lands at 1 + 2/3 = 5/3 while the empty piece gives no
// word. Only one space after the colon is eaten, so "2:  x" keeps " x".
INSTANTIATE_TEST_SUITE_P(
    Lines, LyricRead,
    testing::Values(
        LyricCase{"three_pieces", "3: la/la/la", {{"la", {3, 1}}, {"la", {10, 3}}, {"la", {11, 3}}}},
        LyricCase{"bar_zero", "0: hello", {{"hello", {0, 1}}}}, LyricCase{"no_space_after_colon", "0:hello", {}},
        LyricCase{"leading_empty_piece", "5: /x", {{"x", {11, 2}}}},
        LyricCase{"empty_piece_keeps_share", "1: a//b", {{"a", {1, 1}}, {"b", {5, 3}}}},
        LyricCase{"two_spaces", "2:  x", {{" x", {2, 1}}}}, LyricCase{"empty_text", "", {}},
        LyricCase{"comments_only", "# words\n// more\n", {}}, LyricCase{"empty_words", "4: ", {}},
        LyricCase{"twenty_digits", "12345678901234567890: x/y", {{"x", {0, 1}}, {"y", {1, 2}}}},
        LyricCase{"non_ascii_digits", "\xd9\xa3: x", {{"x", {0, 1}}}},
        LyricCase{"crlf_and_trim", "\xe3\x80\x80 1: a \r\n2: b\r\n", {{"a", {1, 1}}, {"b", {2, 1}}}},
        LyricCase{"last_line_without_end", "1: a\n2: b", {{"a", {1, 1}}, {"b", {2, 1}}}},
        LyricCase{"same_bar_twice_kept_in_order", "2: b\n1: a\n2: c", {{"b", {2, 1}}, {"a", {1, 1}}, {"c", {2, 1}}}},
        LyricCase{"carriage_return_inside", "1: a\rb", {{"a\rb", {1, 1}}}},
        LyricCase{"invalid_utf8_line_skipped", "1: \xff\n2: ok", {{"ok", {2, 1}}}},
        // The second piece of the largest bar has no 64-bit position.
        LyricCase{"unrepresentable_position_dropped", "9223372036854775807: a/b", {{"a", {9223372036854775807, 1}}}}),
    [](const testing::TestParamInfo<LyricCase>& row) { return std::string(row.param.name); });

// counts is sized before any thread starts, so each thread writes only its own slot; each must see
// the same three words.
TEST(LyricReadConcurrency, FirstUseFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<size_t> counts(8);
  for (size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&counts, i] { counts[i] = word_count(read_lyric("1: a/b\n2: c")); });
  for (auto& thread : threads) thread.join();
  for (size_t count : counts) EXPECT_EQ(count, 3u);
}

}  // namespace
