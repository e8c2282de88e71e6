#pragma once

#include <string_view>

#include "score/score.hpp"

namespace vorlia {

// Reads SUS chart text into a finished score (notes linked, events
// normalised). Lines it does not recognise are skipped; it never fails on
// content.
Score read_sus(std::string_view text);

}  // namespace vorlia
