#pragma once

#include <vector>

#include "fraction/fraction.hpp"
#include "score/score.hpp"

namespace vorlia {

// 120 beats per minute, 4 beats per bar, sentence length 4, at bar 0.
Event default_state();
// Takes the event's bar and each of its fields that is set and not zero or
// empty; in place, so that a walk over many events copies no state.
void merge_event(Event& state, const Event& event);

const std::vector<TimelineEntry>& build_timeline(Score& score);
Fraction get_time(Score& score, Fraction bar);
Event get_event(Score& score, Fraction bar);
Fraction get_time_delta(Score& score, Fraction bar_from, Fraction bar_to);
Fraction get_bar_by_time(const Score& score, double time);
// The same bar, but a time whose bar has no 64-bit form (NaN, infinite, or
// simply too far) throws FractionError where get_bar_by_time would clamp it.
Fraction strict_bar_by_time(const Score& score, double time);
// The renderer's float lookup, cached per bar.
double time_seconds(Score& score, Fraction bar);

}  // namespace vorlia
