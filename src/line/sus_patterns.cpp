/*
 * Compiles the SUS grammar's regular expressions into one process-wide table indexed by
 * SusPattern, and lets each SusMatcher run them with its own match buffer. patterns() builds the
 * table on its first call through a function-local static, so every later call shares it. match
 * looks up the compiled pattern, searches the subject and fills the caller's PatternMatch with
 * groups and the end offset.
 */
#include "line/sus_patterns.hpp"

#include <optional>
#include <utility>

#include "text/regex.hpp"

namespace vorlia {

namespace {

// The order must follow the SusPattern enumerators, because operator[] indexes this table by the
// enum's numeric value.
constexpr std::array<std::string_view, 12> kSources = {
    R"re(^#(\w+)\s+(.*)$)re",
    R"re(^#(\w+):\s*(.*)$)re",
    R"re(^(\d{3})02$)re",
    R"re(^BPM(..)$)re",
    R"re(^(\d{3})08$)re",
    R"re(^TIL(..)$)re",
    R"re(^(\d{3})1(.)$)re",
    R"re(^(\d{3})3(.)(.)$)re",
    R"re(^(\d{3})5(.)$)re",
    R"re(^(\d{3})9(.)(.)$)re",
    R"re(^"ticks_per_beat\s+(\d+)"$)re",
    R"re((\d+)'(\d+):([^\s,]+))re",
};

class PatternSet {
 public:
  PatternSet() {
    // DOTALL: "." is any character; lines never hold a line feed anyway.
    for (size_t i = 0; i < kSources.size(); ++i) {
      // A source that fails to compile leaves its slot empty instead of throwing, so building the
      // table itself never fails.
      if (auto regex = Regex::compile(kSources[i], PCRE2_DOTALL)) compiled_[i].emplace(std::move(*regex));
    }
  }
  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;

  const std::optional<Regex>& operator[](SusPattern p) const { return compiled_[static_cast<size_t>(p)]; }

 private:
  std::array<std::optional<Regex>, kSources.size()> compiled_;
};

const PatternSet& patterns() {
  static const PatternSet set;
  return set;
}

}  // namespace

struct SusMatcher::Data {
  // Four slots cover the whole match plus up to three groups, the width of PatternMatch::groups
  // and of the widest patterns here.
  RegexMatchData match_data{4};
};

SusMatcher::SusMatcher() : data_(std::make_unique<Data>()) {}

SusMatcher::~SusMatcher() = default;

bool SusMatcher::match(SusPattern pattern, std::string_view subject, PatternMatch& out, size_t start) {
  const std::optional<Regex>& regex = patterns()[pattern];
  // A pattern the library could not build (no Unicode support) matches nothing.
  if (!regex) return false;
  std::optional<size_t> end = regex_search(*regex, subject, start, data_->match_data, out.groups);
  if (!end) return false;
  out.end = *end;
  return true;
}

}  // namespace vorlia
