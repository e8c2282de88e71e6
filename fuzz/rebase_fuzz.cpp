// Rebase reading and applying: the input is a rebase JSON document, "\n~~\n",
// then a chart (SUS, or chart JSON when it looks like JSON). Applying gives
// a consistent score or refuses with FractionError.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/open_chart.hpp"
#include "fuzz_checks.hpp"
#include "rebase/apply_rebase.hpp"
#include "rebase/read_rebase.hpp"
#include "score/read_sus.hpp"
#include "timing_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlia;
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parts = fuzz::split_parts(input, 2);
  auto rebase = read_rebase(parts[0]);
  if (!rebase) {
    fuzz::require(!json_error_text(rebase.error()).empty(), "empty rebase error text");
    return 0;
  }
  for (const Event& event : rebase->events) {
    fuzz::check_reduced(event.bar, "rebase event bar not reduced");
    const EventDetail& detail = detail_of(event);
    fuzz::require(!detail.speed, "rebase event carries a speed");
    if (event.bpm) fuzz::check_reduced(*event.bpm, "rebase tempo not reduced");
    if (detail.bar_length) fuzz::check_reduced(*detail.bar_length, "rebase bar length not reduced");
  }
  try {
    Score source;
    if (looks_like_json(parts[1])) {
      auto chart = chart_from_json(parts[1]);
      if (!chart) return 0;
      source = std::move(*chart);
    } else {
      source = read_sus(parts[1]);
    }
    const size_t notes = source.notes.size();
    Score result = apply_rebase(*rebase, source);
    fuzz::check_score(result);
    // Notes move with what they absorbed; markers became events and stay behind.
    fuzz::require(result.notes.size() <= notes, "a rebase makes notes");
    fuzz::check_score(source);
    fuzz::check_timing(result, input);
  } catch (const FractionError&) {
  }
  return 0;
}
