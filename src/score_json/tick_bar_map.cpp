#include "score_json/tick_bar_map.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

#include "score_json/json_coerce.hpp"

namespace vorlia {

namespace {

// The common case of bar_within: a segment starting on a whole bar and a
// tick at or after its start. The whole bars passed are added to it and
// only the part bar is reduced, a small gcd; nothing when a step overflows.
std::optional<Fraction> bar_within_whole(const TickBarSegment& segment, int64_t tick) noexcept {
  int64_t ticks_per_bar = std::max<int64_t>(segment.ticks_per_bar, 1);
  int64_t since = 0;
  if (segment.bar.denominator != 1 || tick < segment.start_tick ||
      __builtin_sub_overflow(tick, segment.start_tick, &since))
    return std::nullopt;
  int64_t part = since % ticks_per_bar;
  int64_t common = std::gcd(part, ticks_per_bar);  // ticks_per_bar itself when part is 0
  int64_t denominator = ticks_per_bar / common;
  int64_t numerator = 0;
  if (__builtin_add_overflow(segment.bar.numerator, since / ticks_per_bar, &numerator) ||
      __builtin_mul_overflow(numerator, denominator, &numerator) ||
      __builtin_add_overflow(numerator, part / common, &numerator))
    return std::nullopt;
  return Fraction{numerator, denominator};
}

// bar + (tick − start_tick) / ticks_per_bar, summed exactly in 128 bits and
// reduced once.
Fraction bar_within(const TickBarSegment& segment, int64_t tick) {
  if (auto bar = bar_within_whole(segment, tick)) return *bar;
  using i128 = __int128;
  i128 ticks_per_bar = std::max<int64_t>(segment.ticks_per_bar, 1);
  i128 whole = i128(segment.bar.numerator) * ticks_per_bar;                 // below 2^126 in magnitude
  i128 part = (i128(tick) - segment.start_tick) * segment.bar.denominator;  // below 2^127
  i128 numerator = 0;
  if (__builtin_add_overflow(whole, part, &numerator)) throw FractionError(FractionFault::overflow);
  auto bar = reduce_fraction(numerator, i128(segment.bar.denominator) * ticks_per_bar);
  if (!bar) throw FractionError(bar.error());
  return *bar;
}

int64_t saturating_multiply(int64_t a, int64_t b) noexcept {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return product;
}

}  // namespace

TickBarMap build_tick_bar_map(int64_t ticks_per_beat, const std::vector<BarLengthChange>& changes) {
  TickBarMap map{TickBarSegment{Fraction{0, 1}, 0, std::max<int64_t>(saturating_multiply(4, ticks_per_beat), 1)}};
  for (const BarLengthChange& change : changes) {
    TickBarSegment& last = map.back();
    if (change.ticks < last.start_tick) continue;
    Fraction bar = bar_within(last, change.ticks);
    Fraction beats = fraction_from_double(change.beats);
    int64_t ticks_per_bar =
        saturating_round(double(beats.numerator) / double(beats.denominator) * double(ticks_per_beat));
    if (ticks_per_bar < 2) ticks_per_bar = 1;
    if (last.start_tick == change.ticks) {
      last.bar = bar;
      last.ticks_per_bar = ticks_per_bar;
    } else {
      map.push_back(TickBarSegment{bar, change.ticks, ticks_per_bar});
    }
  }
  return map;
}

Fraction tick_to_bar(const TickBarMap& map, int64_t tick) {
  auto after = std::upper_bound(map.begin(), map.end(), tick,
                                [](int64_t t, const TickBarSegment& segment) { return t < segment.start_tick; });
  const TickBarSegment& segment = after == map.begin() ? map.front() : *(after - 1);
  return bar_within(segment, tick);
}

}  // namespace vorlia
