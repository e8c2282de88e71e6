#pragma once

#include <string_view>

#include "score/score.hpp"

namespace vorlia {

// Reads SUS chart text into a finished score (notes linked, events
// normalised). Lines it does not recognise are skipped; it never fails on
// content.
Score read_sus(std::string_view text);

// SUS text handed over in parts, as a file is read in blocks: each part but
// the last ends with a line feed, and none is empty but the one that ends
// the text.
class SusTextParts {
 public:
  virtual std::string_view next() = 0;

 protected:
  ~SusTextParts() = default;
};

// The score read_sus gives for the parts joined.
Score read_sus(SusTextParts& parts);

}  // namespace vorlia
