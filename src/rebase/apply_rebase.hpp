#pragma once

#include "rebase/rebase.hpp"
#include "score/score.hpp"

namespace vorlia {

// A new score whose notes sound when the source's did (less the offset)
// under the rebase's tempo map: the rebase's events replace the source's
// tempo and bar-length events; speed changes and text labels are carried
// over, re-timed the same way.
// Throws FractionError when a bar or time leaves the 64-bit fraction range.
Score apply_rebase(const Rebase& rebase, const Score& source);

}  // namespace vorlia
