#include "score/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "score/score_events.hpp"
#include "score/wide_rational.hpp"

namespace vorlia {

namespace {

constexpr int64_t kTimeDenominator = 1'000'000'000;
constexpr int64_t kBarDenominator = 1'000'000;
constexpr int64_t kSecondsDenominator = 1'000'000;

// Every state derives from the default one; the fallbacks only keep a
// hand-made state from reaching an empty optional.
Fraction tempo_of(const Event& state) { return state.bpm.value_or(Fraction{120, 1}); }
Fraction bar_length_of(const Event& state) { return detail_of(state).bar_length.value_or(Fraction{4, 1}); }

WideRational seconds_per_bar(const Event& state) {
  return widen(bar_length_of(state)) * widen(Fraction{60, 1}) / widen(tempo_of(state));
}

// time + (to - from) * length * 60 / tempo, with the state's bar length and
// tempo, over one common denominator, not reduced (the denominator is
// positive); nothing when a part passes 128 bits.
std::optional<WideRational> advance_in_one(Fraction time, Fraction from, Fraction to, const Event& state) noexcept {
  const Fraction length = bar_length_of(state);
  const Fraction tempo = tempo_of(state);
  using i128 = __int128;
  bool overflow = false;
  auto mul = [&](i128 a, i128 b) {
    i128 r = 0;
    overflow |= __builtin_mul_overflow(a, b, &r);
    return r;
  };
  auto sub = [&](i128 a, i128 b) {
    i128 r = 0;
    overflow |= __builtin_sub_overflow(a, b, &r);
    return r;
  };
  auto add = [&](i128 a, i128 b) {
    i128 r = 0;
    overflow |= __builtin_add_overflow(a, b, &r);
    return r;
  };
  if (tempo.numerator == 0) return std::nullopt;
  i128 per_bar_n = mul(mul(length.numerator, 60), tempo.denominator);
  i128 per_bar_d = mul(length.denominator, tempo.numerator);
  if (per_bar_d < 0) {
    per_bar_n = mul(per_bar_n, -1);
    per_bar_d = mul(per_bar_d, -1);
  }
  const i128 bars_n = sub(mul(to.numerator, from.denominator), mul(from.numerator, to.denominator));
  const i128 step_d = mul(mul(to.denominator, from.denominator), per_bar_d);
  const i128 n = add(mul(time.numerator, step_d), mul(mul(bars_n, per_bar_n), time.denominator));
  const i128 d = mul(time.denominator, step_d);
  if (overflow || d <= 0) return std::nullopt;
  return WideRational{n, d};
}

// time + (to - from) in the given state, rounded as every running time is.
Fraction advance(Fraction time, Fraction from, Fraction to, const Event& state) {
  if (auto exact = advance_in_one(time, from, to, state)) {
    // Limited from the unreduced parts: the same value gives the same
    // approximation, and one within the limit is reduced on the way.
    auto limited = limit_rational(exact->numerator, exact->denominator, kTimeDenominator);
    if (!limited) throw FractionError(limited.error());
    return *limited;
  }
  return limit_wide(widen(time) + (widen(to) - widen(from)) * seconds_per_bar(state), kTimeDenominator);
}

// A full cache is emptied rather than trimmed: cheap, and a lookup stays a
// plain find. clear() keeps the slots for the refill.
template <class Cache>
void make_room(Cache& cache) {
  if (cache.size() >= kTimingCacheLimit) cache.clear();
}

const TimelineEntry& entry_at(const std::vector<TimelineEntry>& timeline, Fraction bar) {
  auto it = std::upper_bound(timeline.begin(), timeline.end(), bar,
                             [](Fraction b, const TimelineEntry& entry) { return b < entry.state.bar; });
  return it == timeline.begin() ? *it : *(it - 1);
}

Fraction bar_after(const TimeSegments::Segment& segment, WideRational elapsed) {
  WideRational bars_per_second = widen(segment.tempo) / (widen(segment.bar_length) * widen(Fraction{60, 1}));
  return limit_wide(widen(segment.bar) + elapsed * bars_per_second, kBarDenominator);
}

// The walk stops in the first segment whose end lies past `time`: the first
// whose reach does, since the reach only grows. Past the last end it stays
// in the last segment, unless working out the next end failed.
const TimeSegments::Segment& segment_at_time(const TimeSegments& index, double time) {
  auto past = std::upper_bound(index.reach.begin(), index.reach.end(), time);
  if (past == index.reach.end() && index.fault) throw FractionError(*index.fault);
  return index.segments[size_t(past - index.reach.begin())];
}

// Seconds as get_bar_by_time reads them below 2^63; above, where it would
// clamp, a double is a whole number and exact in 128 bits up to 2^127.
// Nothing for NaN, infinity or beyond.
std::optional<WideRational> unclamped_seconds(double seconds) {
  constexpr double two63 = 9223372036854775808.0;
  constexpr double two127 = 170141183460469231731687303715884105728.0;
  double magnitude = std::fabs(seconds);
  if (magnitude < two63) return widen(fraction_from_double(seconds));
  if (magnitude < two127) return WideRational{static_cast<__int128>(seconds), 1};
  return std::nullopt;
}

}  // namespace

Event default_state() {
  Event state;
  state.bpm = Fraction{120, 1};
  EventDetail& detail = own_detail(state);
  detail.bar_length = Fraction{4, 1};
  detail.sentence_length = 4;
  return state;
}

void merge_event(Event& state, const Event& event) {
  state.bar = event.bar;
  if (event.bpm && event.bpm->numerator != 0) state.bpm = event.bpm;
  if (!event.detail) return;
  const EventDetail& from = *event.detail;
  EventDetail& to = own_detail(state);
  if (from.bar_length && from.bar_length->numerator != 0) to.bar_length = from.bar_length;
  if (from.sentence_length && *from.sentence_length != 0) to.sentence_length = from.sentence_length;
  if (from.speed && *from.speed != 0.0) to.speed = from.speed;
  if (from.section && !from.section->empty()) to.section = from.section;
  if (from.text && !from.text->empty()) to.text = from.text;
}

const std::vector<TimelineEntry>& build_timeline(const Score& score, TimeCaches& caches) {
  if (caches.timeline) return *caches.timeline;
  std::vector<TimelineEntry> entries;
  if (event_count(score) == 0) {
    entries.push_back(TimelineEntry{Fraction{}, default_state()});
  } else {
    entries.reserve(event_count(score));
    Fraction time;
    Event state = default_state();
    for (const Event& event : score_events(score)) {
      time = advance(time, state.bar, event.bar, state);
      merge_event(state, event);
      entries.push_back(TimelineEntry{time, state});
    }
  }
  caches.timeline = std::move(entries);
  return *caches.timeline;
}

namespace {

Fraction uncached_time(const Score& score, TimeCaches& caches, Fraction bar) {
  const TimelineEntry& entry = entry_at(build_timeline(score, caches), bar);
  return advance(entry.time, entry.state.bar, bar, entry.state);
}

}  // namespace

Fraction get_time(const Score& score, TimeCaches& caches, Fraction bar) {
  if (const Fraction* cached = caches.times.find(bar)) return *cached;
  Fraction time = uncached_time(score, caches, bar);
  make_room(caches.times);
  caches.times.insert(bar, time);
  return time;
}

Event get_event(const Score& score, TimeCaches& caches, Fraction bar) {
  return entry_at(build_timeline(score, caches), bar).state;
}

Fraction get_time_delta(const Score& score, TimeCaches& caches, Fraction bar_from, Fraction bar_to) {
  Fraction from = get_time(score, caches, bar_from);
  return get_time(score, caches, bar_to) - from;
}

namespace {

// The segments of `count` events in order, which `events` gives.
template <class Events>
TimeSegments lay_out(Events&& events, size_t count) {
  TimeSegments index;
  Event state = default_state();
  if (count == 0) {
    index.segments.push_back({state.bar, tempo_of(state), bar_length_of(state), 0.0});
    return index;
  }
  index.segments.reserve(count);
  index.reach.reserve(count - 1);
  double start = 0.0;
  double reach = -std::numeric_limits<double>::infinity();
  bool first = true;
  for (const Event& event : events) {
    // Each event ends the segment before it.
    if (!std::exchange(first, false)) {
      double end;
      try {
        end = start + wide_to_double((widen(event.bar) - widen(state.bar)) * seconds_per_bar(state));
      } catch (const FractionError& error) {
        index.fault = error.fault();
        break;
      }
      // A NaN end stops no walk, so it never raises the reach.
      if (end > reach) reach = end;
      index.reach.push_back(reach);
      start = end;
    }
    merge_event(state, event);
    index.segments.push_back({state.bar, tempo_of(state), bar_length_of(state), start});
  }
  return index;
}

}  // namespace

TimeSegments time_segments(std::span<const Event> events) { return lay_out(events, events.size()); }

TimeSegments time_segments(const Score& score) { return lay_out(score_events(score), event_count(score)); }

Fraction bar_by_time(const TimeSegments& index, double time) {
  const TimeSegments::Segment& segment = segment_at_time(index, time);
  return bar_after(segment, widen(fraction_from_double(time - segment.start)));
}

Fraction strict_bar_by_time(const TimeSegments& index, double time) {
  const TimeSegments::Segment& segment = segment_at_time(index, time);
  auto elapsed = unclamped_seconds(time - segment.start);
  if (!elapsed) throw FractionError(FractionFault::overflow);
  return bar_after(segment, *elapsed);
}

Fraction get_bar_by_time(const Score& score, TimeCaches& caches, double time) {
  if (!caches.segments) caches.segments = time_segments(score);
  return bar_by_time(*caches.segments, time);
}

double time_seconds(const Score& score, TimeCaches& caches, Fraction bar) {
  make_room(caches.seconds);
  // Only the seconds are kept: a drawing asks for nothing else, and one
  // insert a bar is half the cost of a first drawing's lookups.
  return caches.seconds.find_or_make(bar, [&] {
    if (const Fraction* exact = caches.times.find(bar))
      return fraction_to_double(limit_wide(widen(*exact), kSecondsDenominator));
    // The running time and its seconds are two limits of one value, taken
    // together.
    const TimelineEntry& entry = entry_at(build_timeline(score, caches), bar);
    if (auto sum = advance_in_one(entry.time, entry.state.bar, bar, entry.state)) {
      auto seconds = limit_rational_twice(sum->numerator, sum->denominator, kTimeDenominator, kSecondsDenominator);
      if (!seconds) throw FractionError(seconds.error());
      return fraction_to_double(*seconds);
    }
    return fraction_to_double(limit_wide(widen(uncached_time(score, caches, bar)), kSecondsDenominator));
  });
}

}  // namespace vorlia
