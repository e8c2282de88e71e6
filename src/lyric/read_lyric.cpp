/*
 * Parses lyric text line by line into words placed at fractional bar positions. read_lyric cuts
 * the text at line feeds, trims each line and passes it to read_line along with one shared match
 * buffer. read_line matches "N: words" and splits the words on '/'. word_bar places piece j of n
 * pieces at bar N + j/n.
 */
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "lyric/lyric.hpp"
#include "text/regex.hpp"
#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

Regex compile_line_pattern() {
  // The line feed is fixed so that "." takes every other character, whatever
  // the library's build default is.
  auto regex = Regex::compile(R"re(^(\d+): (.*)$)re", PCRE2_DOLLAR_ENDONLY, RegexNewline::line_feed);
  // Failure here does not depend on the input text, so it is raised as logic_error instead of
  // being treated as a skipped line.
  if (!regex) throw std::logic_error("lyric line pattern does not compile");
  return std::move(*regex);
}

const Regex& line_pattern() {
  static const Regex regex = compile_line_pattern();
  return regex;
}

// N + j/n, or nothing when the position has no 64-bit fraction form.
std::optional<Fraction> word_bar(int64_t bar_number, size_t piece, size_t pieces) {
  if (piece == 0) return fraction_from_int(bar_number);
  // The product is taken in 128 bits so N*n + j cannot overflow before reduction; for "3: a/b",
  // piece 1 of 2 gives (3*2+1)/2 = 7/2.
  auto bar = reduce_fraction(__int128(bar_number) * __int128(pieces) + __int128(piece), __int128(pieces));
  if (!bar) return std::nullopt;
  return *bar;
}

void read_line(std::string_view line, RegexMatchData& match, Lyric& lyric) {
  std::array<std::string_view, 3> groups;
  if (!regex_search(line_pattern(), line, 0, match, groups)) return;
  std::string_view number = groups[1];
  std::string_view words = groups[2];
  // When parse_int64 yields no value, the words are placed from bar 0.
  int64_t bar_number = parse_int64(number).value_or(0);

  size_t pieces = 1;
  // Empty pieces count toward n and keep their slot, so in "a//b" a sits at N and b at N + 2/3.
  for (char c : words) pieces += c == '/';
  size_t piece = 0;
  size_t begin = 0;
  for (;;) {
    size_t end = words.find('/', begin);
    std::string_view text = words.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (!text.empty()) {
      if (auto bar = word_bar(bar_number, piece, pieces)) lyric.words.push_back(LyricWord{std::string(text), *bar});
    }
    if (end == std::string_view::npos) break;
    begin = end + 1;
    ++piece;
  }
}

}  // namespace

Lyric read_lyric(std::string_view text) {
  Lyric lyric;
  RegexMatchData match(3);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    read_line(trim_unicode_space(text.substr(begin, end - begin)), match, lyric);
    // Stepping past the line feed; when no feed was found this moves begin beyond the end and
    // stops the loop.
    begin = end + 1;
  }
  return lyric;
}

}  // namespace vorlia
