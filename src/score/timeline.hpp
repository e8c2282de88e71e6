#pragma once

#include <cstddef>
#include <optional>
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
Fraction get_bar_by_time(const Score& score, double time);
// The same bar, but a time whose bar has no 64-bit form (NaN, infinite, or
// simply too far) throws FractionError where get_bar_by_time would clamp it.
Fraction strict_bar_by_time(const Score& score, double time);
// The renderer's float lookup, cached per bar.
double time_seconds(const Score& score, TimeCaches& caches, Fraction bar);

}  // namespace vorlia
