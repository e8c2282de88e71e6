// Chart JSON: a document gives a consistent score or one of the reader's
// errors; ticks beyond the fraction range are refused with FractionError.
// Timing queries on the score answer or refuse the same way. The note list,
// taken straight into records, matches the reader's document read without it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart/open_chart.hpp"
#include "fuzz_checks.hpp"
#include "json/json_reader.hpp"
#include "score_json/json_note_list.hpp"
#include "score_json/read_chart_json.hpp"
#include "timing_checks.hpp"

namespace {

void check_note_list(std::string_view text) {
  using namespace vorlia;
  JsonNoteLists lists;
  auto taken = read_json(text, lists);
  auto whole = read_json(text);
  fuzz::require(taken.has_value() == whole.has_value() && (whole || taken.error() == whole.error()),
                "taking the note list changes the reader's outcome");
  if (!whole) return;
  std::vector<JsonNote> got = lists.take(*taken, taken->root().find("NoteList"));
  std::vector<JsonNote> expected = read_json_notes(whole->root().find("NoteList"));
  fuzz::require(got.size() == expected.size(), "the taken note list differs in length");
  for (size_t i = 0; i < got.size(); ++i)
    fuzz::require(same_json_note(got[i], expected[i]) && got[i].count == expected[i].count,
                  "the taken note list differs from the reader's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorlia;
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_note_list(text);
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
