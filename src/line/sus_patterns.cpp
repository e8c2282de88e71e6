#include "line/sus_patterns.hpp"

#include <new>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vorlia {

namespace {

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

struct Compiled {
  pcre2_code* code = nullptr;
  bool jit = false;
};

class PatternSet {
 public:
  PatternSet() {
    // DOTALL: "." is any character; lines never hold a line feed anyway.
    constexpr uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOTALL;
    for (size_t i = 0; i < kSources.size(); ++i) {
      int error = 0;
      PCRE2_SIZE offset = 0;
      auto source = reinterpret_cast<PCRE2_SPTR>(kSources[i].data());
      compiled_[i].code = pcre2_compile(source, kSources[i].size(), options, &error, &offset, nullptr);
      if (compiled_[i].code != nullptr) compiled_[i].jit = pcre2_jit_compile(compiled_[i].code, PCRE2_JIT_COMPLETE) == 0;
    }
  }
  ~PatternSet() {
    for (Compiled& c : compiled_) pcre2_code_free(c.code);
  }
  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;

  const Compiled& operator[](SusPattern p) const { return compiled_[static_cast<size_t>(p)]; }

 private:
  std::array<Compiled, kSources.size()> compiled_;
};

const PatternSet& patterns() {
  static const PatternSet set;
  return set;
}

}  // namespace

struct SusMatcher::Data {
  pcre2_match_data* match_data = nullptr;
  ~Data() { pcre2_match_data_free(match_data); }
};

SusMatcher::SusMatcher() : data_(std::make_unique<Data>()) {
  data_->match_data = pcre2_match_data_create(4, nullptr);
  if (data_->match_data == nullptr) throw std::bad_alloc();
}

SusMatcher::~SusMatcher() = default;

bool SusMatcher::match(SusPattern pattern, std::string_view subject, PatternMatch& out, size_t start) {
  const Compiled& compiled = patterns()[pattern];
  // A pattern the library could not build (no Unicode support) matches nothing.
  if (compiled.code == nullptr) return false;
  auto text = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
  pcre2_match_data* md = data_->match_data;
  int rc = compiled.jit ? pcre2_jit_match(compiled.code, text, subject.size(), start, 0, md, nullptr)
                        : pcre2_match(compiled.code, text, subject.size(), start, 0, md, nullptr);
  if (rc <= 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md);
  uint32_t pairs = pcre2_get_ovector_count(md);
  for (uint32_t g = 0; g < out.groups.size(); ++g) {
    bool set = g < pairs && g < static_cast<uint32_t>(rc) && ovector[2 * g] != PCRE2_UNSET;
    out.groups[g] = set ? subject.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]) : std::string_view{};
  }
  out.end = ovector[1];
  return true;
}

}  // namespace vorlia
