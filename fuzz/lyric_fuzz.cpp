// Lyric text: reading never fails, every word is a non-empty piece of one
// line at a reduced bar, and the words of a line come in bar order.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.hpp"
#include "lyric/lyric.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlia;
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Lyric lyric = read_lyric(text);
  fuzz::check_lyric(lyric);
  fuzz::require(word_count(lyric) <= size, "more words than input bytes");
  size_t text_bytes = 0;
  for (const LyricWord& word : lyric.words) text_bytes += word.text.size();
  fuzz::require(text_bytes <= size, "lyric words hold more bytes than the input");
  // Reading is a function of each line alone: the same text twice gives
  // every word twice.
  std::string doubled(text);
  doubled += '\n';
  doubled += text;
  const Lyric twice = read_lyric(doubled);
  fuzz::require(twice.words.size() == 2 * lyric.words.size(), "a repeated text gives another word count");
  return 0;
}
