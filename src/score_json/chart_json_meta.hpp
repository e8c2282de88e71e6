#pragma once

#include "json/json_value.hpp"
#include "score/score.hpp"

namespace vorlia {

// Title, artist, designer, difficulty, play level and song id from the info
// block, the root and the body, each from the first source that yields text.
Meta read_chart_meta(JsonValue root, JsonValue body);

}  // namespace vorlia
