#pragma once

// Timing queries on a read score, at bars taken from the score itself and
// from the input bytes, with the invariants every answer must keep.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "fuzz_checks.hpp"
#include "score/timeline.hpp"

namespace vorlia::fuzz {

// Eight input bytes as an integer (fewer are zero-padded).
inline int64_t int_from(std::string_view bytes, size_t at) {
  unsigned char raw[8] = {};
  if (at < bytes.size()) std::memcpy(raw, bytes.data() + at, std::min<size_t>(8, bytes.size() - at));
  uint64_t value = 0;
  for (unsigned char byte : raw) value = value << 8 | byte;
  return static_cast<int64_t>(value);
}

inline double double_from(std::string_view bytes, size_t at) {
  const uint64_t bits = static_cast<uint64_t>(int_from(bytes, at));
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Tempo maps under which times and bars convert back and forth within the
// rounding of both directions: positive tempos and lengths, no far bars, and
// a first event at bar 0 (before the first event the two directions extend
// the tempo map differently: get_time runs the first state backwards from
// its bar, get_bar_by_time starts it at second 0).
inline bool tame_timing(const std::vector<Event>& events) {
  if (!events.empty() && events.front().bar != Fraction{0, 1}) return false;
  for (const Event& event : events) {
    if (event.bar < Fraction{0, 1} || Fraction{10'000, 1} < event.bar) return false;
    if (event.bpm && event.bpm->numerator != 0 && (*event.bpm < Fraction{1, 1} || Fraction{10'000, 1} < *event.bpm))
      return false;
    const OptionalFraction& length = detail_of(event).bar_length;
    if (length && length->numerator != 0 && (*length < Fraction{1, 16} || Fraction{64, 1} < *length)) return false;
  }
  return true;
}

inline void query_bar(const Score& score, const std::vector<Event>& events, TimeCaches& caches, Fraction bar,
                      bool tame) {
  try {
    const Fraction time = get_time(score, caches, bar);
    check_reduced(time, "get_time result not reduced");
    require(get_time(score, caches, bar) == time, "cached time differs");
    require(get_time_delta(score, caches, bar, bar) == Fraction{}, "time from a bar to itself is not zero");
    const double seconds = time_seconds(score, caches, bar);
    require(std::isfinite(seconds), "time_seconds not finite");
    require(std::fabs(seconds - fraction_to_double(time)) <= 1e-6 * std::max(1.0, std::fabs(seconds)),
            "time_seconds far from get_time");
    const Event state = get_event(score, caches, bar);
    require(!(bar < state.bar) || events.empty() || state.bar == events.front().bar,
            "state in force starts after the bar");
    const Fraction back = get_bar_by_time(score, caches, seconds);
    check_reduced(back, "get_bar_by_time result not reduced");
    if (tame && Fraction{0, 1} <= bar && bar <= Fraction{10'000, 1} &&
        !(std::fabs(fraction_to_double(back) - fraction_to_double(bar)) < 1e-4)) {
      std::fprintf(stderr, "bar %lld/%lld at %.17g s reads back as bar %lld/%lld\n",
                   static_cast<long long>(bar.numerator), static_cast<long long>(bar.denominator), seconds,
                   static_cast<long long>(back.numerator), static_cast<long long>(back.denominator));
      fail("bar to time and back drifts");
    }
  } catch (const FractionError&) {
    // Far bars and extreme tempos leave the 64-bit range: a documented refusal.
  }
}

inline void query_time(const Score& score, TimeCaches& caches, double seconds) {
  try {
    check_reduced(get_bar_by_time(score, caches, seconds), "get_bar_by_time result not reduced");
  } catch (const FractionError&) {
  }
  try {
    check_reduced(strict_bar_by_time(time_segments(score), seconds), "strict_bar_by_time result not reduced");
  } catch (const FractionError&) {
  }
}

// A few bars from the score (events, first and last notes) and from the
// input, then a few times.
inline void check_timing(const Score& score, std::string_view input) {
  const std::vector<Event> events = all_events(score);
  const bool tame = tame_timing(events);
  std::vector<Fraction> bars = {Fraction{0, 1}, Fraction{1, 1}, Fraction{7, 3}};
  for (size_t i = 0; i < events.size() && i < 4; ++i) bars.push_back(events[i].bar);
  if (!events.empty()) bars.push_back(events.back().bar);
  if (!score.notes.empty()) {
    bars.push_back(score.notes.front().bar);
    bars.push_back(score.notes.back().bar);
  }
  const int64_t denominator = int_from(input, 8) & 0xFFFF;
  if (auto bar = new_fraction(int_from(input, 0), denominator == 0 ? 1 : denominator)) bars.push_back(*bar);
  if (auto bar = new_fraction(int_from(input, 16) % 1000, 1 + (int_from(input, 24) & 0xFF))) bars.push_back(*bar);
  TimeCaches caches;
  for (Fraction bar : bars) query_bar(score, events, caches, bar, tame);

  for (double seconds : {0.0, -1.0, 12.5, 1e18, -1e30, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), double_from(input, 0), double_from(input, 32)})
    query_time(score, caches, seconds);
}

}  // namespace vorlia::fuzz
