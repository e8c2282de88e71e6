#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "fraction/fraction.hpp"
#include "score/flat_hash.hpp"
#include "score/score.hpp"

namespace vorlia {

struct TimelineEntry {
  Fraction time;
  Event state;
};

// Entries each timing cache may hold: a full cache is emptied before the next
// insert, so that endless distinct queries cannot grow it without bound.
inline constexpr size_t kTimingCacheLimit = 65'536;

// The walk of get_bar_by_time over a list of events, laid out once so that
// each later time is found by bisection with the walk's own result: each
// segment's state and start, and the running maximum of the segment ends,
// since the walk stops in the first segment that ends past the time. A list
// out of bar order (a rebase's) gives ends that fall back; the maximum
// still finds the first.
struct TimeSegments {
  struct Segment {
    Fraction bar;
    Fraction tempo;
    Fraction bar_length;
    double start = 0.0;
  };
  std::vector<Segment> segments;
  std::vector<double> reach;  // by segment but the last
  // Set when working out the end of segment reach.size() failed: a walk
  // that gets that far fails the same way.
  std::optional<FractionFault> fault;
};

TimeSegments time_segments(std::span<const Event> events);
TimeSegments time_segments(const Score& score);
// The bar at `time` seconds, limited to millionths; seconds past the 64-bit
// range are taken at its end.
Fraction bar_by_time(const TimeSegments& index, double time);
// The same bar, but a time whose bar has no 64-bit form (NaN, infinite, or
// simply too far) throws FractionError where bar_by_time would clamp it.
Fraction strict_bar_by_time(const TimeSegments& index, double time);

// FractionHash spread over every bit, as the open addressing needs.
struct BarHash {
  size_t operator()(Fraction bar) const noexcept { return mix_hash(FractionHash{}(bar)); }
};

// What the time queries of one score keep between calls. Kept apart from the
// score, so that whatever only reads a score (a drawing) takes it const; the
// owner keeps one beside its score and starts a new one when the score's
// events change.
struct TimeCaches {
  std::optional<std::vector<TimelineEntry>> timeline;
  std::optional<TimeSegments> segments;
  FlatHashMap<Fraction, Fraction, BarHash> times;
  FlatHashMap<Fraction, double, BarHash> seconds;
};
// Made beside an object that is already built, where nothing may throw.
static_assert(std::is_nothrow_default_constructible_v<TimeCaches>);

// 120 beats per minute, 4 beats per bar, sentence length 4, at bar 0.
Event default_state();
// Takes the event's bar and each of its fields that is set and not zero or
// empty; in place, so that a walk over many events copies no state.
void merge_event(Event& state, const Event& event);

// `caches` belong to `score`: they were made empty for it and have served no
// other score.
const std::vector<TimelineEntry>& build_timeline(const Score& score, TimeCaches& caches);
Fraction get_time(const Score& score, TimeCaches& caches, Fraction bar);
Event get_event(const Score& score, TimeCaches& caches, Fraction bar);
Fraction get_time_delta(const Score& score, TimeCaches& caches, Fraction bar_from, Fraction bar_to);
// bar_by_time over the score's events, laid out on first use.
Fraction get_bar_by_time(const Score& score, TimeCaches& caches, double time);
// The renderer's float lookup, cached per bar.
double time_seconds(const Score& score, TimeCaches& caches, Fraction bar);

}  // namespace vorlia
