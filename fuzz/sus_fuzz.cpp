// SUS text: reading never fails, the score it gives is consistent, the same
// text handed over in parts of whole lines gives the same score, and timing
// queries on it answer or refuse with FractionError.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz_checks.hpp"
#include "score/read_sus.hpp"
#include "timing_checks.hpp"

namespace {

using namespace vorlia;

// Parts that end after every `lines`-th line feed, as a file read in blocks
// hands them over.
class LineParts final : public SusTextParts {
 public:
  LineParts(std::string_view text, size_t lines) : rest_(text), lines_(lines) {}
  std::string_view next() override {
    size_t end = 0;
    for (size_t k = 0; k < lines_ && end < rest_.size(); ++k) {
      const size_t feed = rest_.find('\n', end);
      end = feed == std::string_view::npos ? rest_.size() : feed + 1;
    }
    const std::string_view part = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return part;
  }

 private:
  std::string_view rest_;
  size_t lines_;
};

// Equal, NaN included: a NaN read from the same text has the same bits.
bool same_number(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b));
}

bool same_event(const Event& a, const Event& b) {
  const EventDetail& x = detail_of(a);
  const EventDetail& y = detail_of(b);
  return a.bar == b.bar && a.bpm == b.bpm && x.bar_length == y.bar_length && same_number(x.speed, y.speed) &&
         x.sentence_length == y.sentence_length && x.section == y.section && x.text == y.text;
}

bool same_score(const Score& a, const Score& b) {
  const std::vector<Event> a_events = all_events(a);
  const std::vector<Event> b_events = all_events(b);
  if (a_events.size() != b_events.size()) return false;
  for (size_t i = 0; i < a_events.size(); ++i)
    if (!same_event(a_events[i], b_events[i])) return false;
  return a.notes == b.notes && a.links == b.links && a.active_notes == b.active_notes &&
         a.speed_ratios == b.speed_ratios && a.meta.title == b.meta.title && a.meta.artist == b.meta.artist &&
         a.meta.difficulty == b.meta.difficulty && same_number(a.meta.basebpm, b.meta.basebpm) &&
         same_number(a.meta.movieoffset, b.meta.movieoffset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Score score = read_sus(text);
  fuzz::check_score(score);
  LineParts parts(text, size == 0 ? 1 : 1 + data[0] % 3);
  fuzz::require(same_score(read_sus(parts), score), "the text in parts reads as the text whole");
  fuzz::check_timing(score, text);
  return 0;
}
