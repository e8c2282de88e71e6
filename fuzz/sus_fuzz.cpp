// SUS text: reading never fails, the score it gives is consistent, and timing
// queries on it answer or refuse with FractionError.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.hpp"
#include "score/read_sus.hpp"
#include "timing_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlia;
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Score score = read_sus(text);
  fuzz::check_score(score);
  fuzz::check_timing(score, text);
  return 0;
}
