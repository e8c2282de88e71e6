#pragma once

#include <vector>

#include "score/score.hpp"
#include "score_json/json_note.hpp"
#include "score_json/tick_bar_map.hpp"

namespace vorlia {

// Turns the note list into the notes of `score` (with their links and speed
// ratios) and `score.active_notes`: taps and flicks, slides chained by
// connection ids with their points' marker notes, slide channels, relay
// points moved off occupied lanes. Every link is set here. `active_notes` is
// ordered by bar, then lane.
// Throws FractionError when a bar position leaves the 64-bit fraction range.
void convert_json_notes(std::vector<JsonNote> notes, const TickBarMap& map, Score& score);

}  // namespace vorlia
