// Chart JSON: a document gives a consistent score or one of the reader's
// errors; ticks beyond the fraction range are refused with FractionError.
// Timing queries on the score answer or refuse the same way.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/open_chart.hpp"
#include "fuzz_checks.hpp"
#include "score_json/read_chart_json.hpp"
#include "timing_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlia;
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto score = read_chart_json(text);
    if (!score) {
      fuzz::require(!chart_json_error_text(score.error()).empty(), "empty chart JSON error text");
      auto wrapped = chart_from_json(text);
      fuzz::require(!wrapped && wrapped.error().text == chart_json_error_text(score.error()),
                    "chart_from_json disagrees with the reader");
      return 0;
    }
    fuzz::check_score(*score);
    fuzz::check_timing(*score, text);
  } catch (const FractionError&) {
  }
  return 0;
}
