#include "score/timeline.hpp"

#include <algorithm>

#include "score/wide_rational.hpp"

namespace vorlia {

namespace {

constexpr int64_t kTimeDenominator = 1'000'000'000;
constexpr int64_t kBarDenominator = 1'000'000;
constexpr int64_t kSecondsDenominator = 1'000'000;

// Every state derives from the default one; the fallbacks only keep a
// hand-made state from reaching an empty optional.
Fraction tempo_of(const Event& state) { return state.bpm.value_or(Fraction{120, 1}); }
Fraction bar_length_of(const Event& state) { return state.bar_length.value_or(Fraction{4, 1}); }

WideRational seconds_per_bar(const Event& state) {
  return widen(bar_length_of(state)) * widen(Fraction{60, 1}) / widen(tempo_of(state));
}

// time + (to - from) in the given state, rounded as every running time is.
Fraction advance(Fraction time, Fraction from, Fraction to, const Event& state) {
  return limit_wide(widen(time) + (widen(to) - widen(from)) * seconds_per_bar(state), kTimeDenominator);
}

// A full cache is emptied rather than trimmed: cheap, and a lookup stays a
// plain find. clear() keeps the bucket array for the refill.
template <class Cache>
void make_room(Cache& cache) {
  if (cache.size() >= kTimingCacheLimit) cache.clear();
}

const TimelineEntry& entry_at(const std::vector<TimelineEntry>& timeline, Fraction bar) {
  auto it = std::upper_bound(timeline.begin(), timeline.end(), bar,
                             [](Fraction b, const TimelineEntry& entry) { return b < entry.state.bar; });
  return it == timeline.begin() ? *it : *(it - 1);
}

}  // namespace

Event default_state() {
  Event state;
  state.bpm = Fraction{120, 1};
  state.bar_length = Fraction{4, 1};
  state.sentence_length = 4;
  return state;
}

Event merge_event(const Event& state, const Event& event) {
  Event next = state;
  next.bar = event.bar;
  if (event.bpm && event.bpm->numerator != 0) next.bpm = event.bpm;
  if (event.bar_length && event.bar_length->numerator != 0) next.bar_length = event.bar_length;
  if (event.sentence_length && *event.sentence_length != 0) next.sentence_length = event.sentence_length;
  if (event.speed && *event.speed != 0.0) next.speed = event.speed;
  if (event.section && !event.section->empty()) next.section = event.section;
  if (event.text && !event.text->empty()) next.text = event.text;
  return next;
}

const std::vector<TimelineEntry>& build_timeline(Score& score) {
  if (score.timeline) return *score.timeline;
  std::vector<TimelineEntry> entries;
  if (score.events.empty()) {
    entries.push_back(TimelineEntry{Fraction{}, default_state()});
  } else {
    entries.reserve(score.events.size());
    Fraction time;
    Event state = default_state();
    for (const Event& event : score.events) {
      time = advance(time, state.bar, event.bar, state);
      state = merge_event(state, event);
      entries.push_back(TimelineEntry{time, state});
    }
  }
  score.timeline = std::move(entries);
  return *score.timeline;
}

Fraction get_time(Score& score, Fraction bar) {
  if (auto cached = score.time_cache.find(bar); cached != score.time_cache.end()) return cached->second;
  const TimelineEntry& entry = entry_at(build_timeline(score), bar);
  Fraction time = advance(entry.time, entry.state.bar, bar, entry.state);
  make_room(score.time_cache);
  score.time_cache.emplace(bar, time);
  return time;
}

Event get_event(Score& score, Fraction bar) { return entry_at(build_timeline(score), bar).state; }

Fraction get_time_delta(Score& score, Fraction bar_from, Fraction bar_to) {
  Fraction from = get_time(score, bar_from);
  return get_time(score, bar_to) - from;
}

Fraction get_bar_by_time(const Score& score, double time) {
  Event state = default_state();
  double segment_start = 0.0;
  const auto& events = score.events;
  double start = 0.0;
  for (size_t i = 0; i < events.size(); ++i) {
    state = merge_event(state, events[i]);
    segment_start = start;
    if (i + 1 == events.size()) break;
    double end = start + wide_to_double((widen(events[i + 1].bar) - widen(state.bar)) * seconds_per_bar(state));
    if (time < end) break;
    start = end;
  }
  WideRational bars_per_second = widen(tempo_of(state)) / (widen(bar_length_of(state)) * widen(Fraction{60, 1}));
  WideRational bar = widen(state.bar) + widen(fraction_from_double(time - segment_start)) * bars_per_second;
  return limit_wide(bar, kBarDenominator);
}

double time_seconds(Score& score, Fraction bar) {
  if (auto cached = score.seconds_cache.find(bar); cached != score.seconds_cache.end()) return cached->second;
  double seconds = fraction_to_double(limit_wide(widen(get_time(score, bar)), kSecondsDenominator));
  make_room(score.seconds_cache);
  score.seconds_cache.emplace(bar, seconds);
  return seconds;
}

}  // namespace vorlia
