#pragma once

#include <cstdint>

#include "score/score.hpp"

namespace vorlia {

// A note together with what it absorbed (a slide point's tap and directional,
// a directional's tap) and, for slide points, the start of their slide.
bool is_critical(const Note& note, const Score& score);
// The trace rule applied to a tap index and a directional index (kNoNote for none).
bool is_trace(int64_t tap, int64_t directional, const Score& score);

// Tick mark beside the lanes.
enum TickClass : int32_t {
  kTickShort = 0,      // short tick without a label
  kTickLabelled = 1,   // long tick with a label; counts as a labelled note
  kTickToBarLine = 2,  // long tick labelled up to the next bar line; not a labelled note
};
TickClass tick_class(const Note& note, const Score& score);

}  // namespace vorlia
