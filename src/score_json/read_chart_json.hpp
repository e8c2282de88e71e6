#pragma once

#include <expected>
#include <string_view>

#include "score/score.hpp"
#include "score_json/chart_json_error.hpp"

namespace vorlia {

// Reads a custom chart JSON document (wrapped in "chart" or flat) into a
// finished score: events merged by bar and normalised, notes linked, active
// notes ordered by bar and lane. Only text that is not JSON and a top level
// that is not an object are errors; every field falls back to its default.
// Throws FractionError when a tick lies beyond the 64-bit fraction range of
// bar positions.
std::expected<Score, ChartJsonError> read_chart_json(std::string_view text);

}  // namespace vorlia
