#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fraction/fraction.hpp"

namespace vorlia {

// One word of a lyric, written beside the lanes at `bar`.
struct LyricWord {
  std::string text;  // as written: untrimmed, never empty
  Fraction bar;
};

// Lyric words in reading order; nothing sorted or merged.
struct Lyric {
  std::vector<LyricWord> words;
};

inline size_t word_count(const Lyric& lyric) noexcept { return lyric.words.size(); }

// Reads lines of the form "N: a/b/c". Lines that do not fit are skipped, so
// reading never fails.
Lyric read_lyric(std::string_view text);

}  // namespace vorlia
