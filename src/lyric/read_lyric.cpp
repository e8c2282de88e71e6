#include <memory>
#include <optional>
#include <stdexcept>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "lyric/lyric.hpp"
#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const noexcept { pcre2_compile_context_free(context); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

CodePtr compile_line_pattern() {
  static constexpr char kPattern[] = "^(\\d+): (.*)$";
  // The line feed is fixed so that "." takes every other character, whatever
  // the library's build default is.
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY, &error,
                             &offset, context.get()));
  if (!code) throw std::logic_error("lyric line pattern does not compile");
  // Without JIT support the interpreter matches the same lines.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

const pcre2_code* line_pattern() {
  static const CodePtr code = compile_line_pattern();
  return code.get();
}

// N + j/n, or nothing when the position has no 64-bit fraction form.
std::optional<Fraction> word_bar(int64_t bar_number, size_t piece, size_t pieces) {
  if (piece == 0) return fraction_from_int(bar_number);
  auto bar = reduce_fraction(__int128(bar_number) * __int128(pieces) + __int128(piece), __int128(pieces));
  if (!bar) return std::nullopt;
  return *bar;
}

void read_line(std::string_view line, pcre2_match_data* match, Lyric& lyric) {
  int matched = pcre2_match(line_pattern(), reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, match,
                            nullptr);
  if (matched < 3) return;
  const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(match);
  std::string_view number = line.substr(groups[2], groups[3] - groups[2]);
  std::string_view words = line.substr(groups[4], groups[5] - groups[4]);
  int64_t bar_number = parse_int64(number).value_or(0);

  size_t pieces = 1;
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
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(pcre2_match_data_create_from_pattern(line_pattern(), nullptr));
  if (!match) throw std::bad_alloc();
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    read_line(trim_unicode_space(text.substr(begin, end - begin)), match.get(), lyric);
    begin = end + 1;
  }
  return lyric;
}

}  // namespace vorlia
