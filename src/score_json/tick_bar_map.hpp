#pragma once

#include <cstdint>
#include <vector>

#include "fraction/fraction.hpp"

namespace vorlia {

// From start_tick on, one bar spans ticks_per_bar ticks.
struct TickBarSegment {
  Fraction bar;
  int64_t start_tick = 0;
  int64_t ticks_per_bar = 1;
};

// Ascending start_tick; never empty; the first segment starts at tick 0, bar 0.
using TickBarMap = std::vector<TickBarSegment>;

struct BarLengthChange {
  int64_t ticks;
  double beats;  // json_bar_length of the change value
};

// `changes` in the order they apply: by ticks, then by id. Changes before
// the last segment's start (negative ticks) are skipped.
// Throws FractionError when a bar position leaves the 64-bit fraction range.
TickBarMap build_tick_bar_map(int64_t ticks_per_beat, const std::vector<BarLengthChange>& changes);

// Negative ticks extend the first segment backwards.
// Throws FractionError when the bar position leaves the 64-bit fraction range.
Fraction tick_to_bar(const TickBarMap& map, int64_t tick);

}  // namespace vorlia
