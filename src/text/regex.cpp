/*
 * Wraps PCRE2 compiling and matching. compile builds a pattern with UTF, UCP and invalid-UTF
 * matching always added, and can build it with a line-feed-only newline context; it then tries JIT
 * compilation. regex_search runs the JIT matcher or the interpreter into a RegexMatchData that the
 * caller owns, and copies the group offsets out as views into the subject. Regex and
 * RegexMatchData each hold one PCRE2 object and free it in their destructors.
 */
#include "text/regex.hpp"

#include <array>
#include <memory>
#include <new>
#include <utility>

namespace vorlia {

namespace {

// Lets unique_ptr free the compile context, which is needed only for pcre2_compile and is released
// on every way out of compile.
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const noexcept { pcre2_compile_context_free(context); }
};

// A negative length from pcre2_get_error_message (an unknown code, or a message too long for 256
// units) falls back to "unknown error"; the offset is where in the pattern compilation stopped.
std::string compile_error_text(int error, PCRE2_SIZE offset) {
  std::array<PCRE2_UCHAR, 256> message{};
  int length = pcre2_get_error_message(error, message.data(), message.size());
  std::string text = length < 0 ? "unknown error" : std::string(reinterpret_cast<const char*>(message.data()));
  return text + " at offset " + std::to_string(offset);
}

}  // namespace

std::expected<Regex, std::string> Regex::compile(std::string_view pattern, uint32_t options, RegexNewline newline) {
  // Stays null for the library default, and pcre2_compile then takes a null context, meaning the
  // library's own settings.
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context;
  if (newline == RegexNewline::line_feed) {
    context.reset(pcre2_compile_context_create(nullptr));
    // A failed allocation throws, so the expected's error carries only the library's compile
    // messages.
    if (!context) throw std::bad_alloc();
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options | PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset,
                                   context.get());
  if (code == nullptr) return std::unexpected(compile_error_text(error, offset));
  // Without JIT the interpreter matches the same text.
  bool jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  // A JIT failure (no JIT in the library, or a pattern it refuses) records false, and regex_search
  // then uses pcre2_match on the same code.
  return Regex(code, jit);
}

// The source is left with a null code pointer, which pcre2_code_free ignores, so destroying the
// moved-from object frees nothing twice.
Regex::Regex(Regex&& other) noexcept : code_(std::exchange(other.code_, nullptr)), jit_(other.jit_) {}

Regex::~Regex() { pcre2_code_free(code_); }

RegexMatchData::RegexMatchData(uint32_t groups) : data_(pcre2_match_data_create(groups, nullptr)) {
  if (data_ == nullptr) throw std::bad_alloc();
}

RegexMatchData::~RegexMatchData() { pcre2_match_data_free(data_); }

std::optional<size_t> regex_search(const Regex& regex, std::string_view subject, size_t start, RegexMatchData& data,
                                   std::span<std::string_view> groups) {
  // An empty view may hold a null data pointer, so a literal gives PCRE2 a non-null subject of
  // length 0.
  auto text = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
  pcre2_match_data* md = data.data_;
  int rc = regex.jit_ ? pcre2_jit_match(regex.code_, text, subject.size(), start, 0, md, nullptr)
                      : pcre2_match(regex.code_, text, subject.size(), start, 0, md, nullptr);
  // Any result of 0 or below is reported as no match.
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md);
  uint32_t pairs = pcre2_get_ovector_count(md);
  for (uint32_t g = 0; g < groups.size(); ++g) {
    // rc is one past the highest group set. With four views and rc 2, groups 2 and 3 come out
    // empty even if the pattern has them.
    bool set = g < pairs && g < static_cast<uint32_t>(rc) && ovector[2 * g] != PCRE2_UNSET;
    groups[g] = set ? subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]) : std::string_view{};
  }
  // The end of group 0. A caller resuming from here after an empty match gets `start` back.
  return ovector[1];
}

}  // namespace vorlia
