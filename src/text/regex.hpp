#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vorlia {

// Which characters end a line for "^", "$" and "." in a pattern.
enum class RegexNewline : uint8_t {
  library_default,  // whatever the library was built with
  line_feed,        // a line feed only
};

class RegexMatchData;

// A compiled pattern over UTF-8 with Unicode classes, JIT-compiled where the
// library has JIT. Text that is not valid UTF-8 never matches a character.
class Regex {
 public:
  // `options` are PCRE2 compile options on top of UTF, UCP and
  // MATCH_INVALID_UTF. A failure carries the library's message and offset.
  static std::expected<Regex, std::string> compile(std::string_view pattern, uint32_t options,
                                                   RegexNewline newline = RegexNewline::library_default);

  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&&) = delete;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

 private:
  Regex(pcre2_code* code, bool jit) noexcept : code_(code), jit_(jit) {}
  friend std::optional<size_t> regex_search(const Regex&, std::string_view, size_t, RegexMatchData&,
                                            std::span<std::string_view>);

  pcre2_code* code_;
  bool jit_;
};

// The offsets of one match. Kept and reused across matches so that matching
// allocates nothing.
class RegexMatchData {
 public:
  // Room for `groups` groups, group 0 (the whole match) included.
  explicit RegexMatchData(uint32_t groups);
  RegexMatchData(const RegexMatchData&) = delete;
  RegexMatchData& operator=(const RegexMatchData&) = delete;
  ~RegexMatchData();

 private:
  friend std::optional<size_t> regex_search(const Regex&, std::string_view, size_t, RegexMatchData&,
                                            std::span<std::string_view>);

  pcre2_match_data* data_;
};

// Searches `subject` from `start`. On a match, fills `groups` (group 0 is the
// whole match; groups that took no part or lie past the pattern's are empty)
// and returns the offset just past the match.
std::optional<size_t> regex_search(const Regex& regex, std::string_view subject, size_t start, RegexMatchData& data,
                                   std::span<std::string_view> groups);

}  // namespace vorlia
