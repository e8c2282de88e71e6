#pragma once

#include <vector>

#include "score/score.hpp"

namespace vorlia {

// A replacement tempo map: notes keep the moments at which they sound.
struct Rebase {
  Meta meta;                  // fills the fields a score leaves unset
  std::vector<Event> events;  // document order; never a speed
  double offset = 0.0;        // seconds subtracted from every source time
};

}  // namespace vorlia
