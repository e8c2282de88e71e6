#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "fraction/fraction.hpp"
#include "line/sus_line.hpp"
#include "score/score.hpp"

namespace vorlia {

// What the lines of a SUS text yield.
struct BarLengthEvent {
  Event event;  // bar (a whole measure) and bar_length only
};
struct MetaField {
  Meta meta;  // at most one field set
};
struct TicksPerBeat {
  int32_t value = 0;
};
struct HiSpeed {
  std::optional<int32_t> value;  // absent for NOSPEED
};
struct SpeedPoint {
  double speed = 1.0;
  int32_t measure = 0;
  int32_t tick = 0;
};
struct SpeedTable {
  int32_t identifier = 0;
  std::vector<SpeedPoint> points;  // sorted by (measure, tick), stably
};
struct BpmDefinition {
  int32_t identifier = 0;
  Fraction tempo;
};
struct BpmReference {
  Fraction bar;
  int32_t identifier = 0;
  size_t left = 1;  // references of its line from this one on
};
struct NoteItem {
  Note note;  // no links record yet
};

using SusItem = std::variant<BarLengthEvent, MetaField, TicksPerBeat, HiSpeed, SpeedTable, BpmDefinition, BpmReference,
                             NoteItem>;

// Takes the items of a line as they are made, so that a line of a million
// pairs never waits whole in memory.
class SusItemSink {
 public:
  virtual void take(SusItem& item) = 0;

 protected:
  ~SusItemSink() = default;
};

// Gives the items of one line to `sink`, in order.
void sus_line_items(const SusLine& line, SusMatcher& matcher, SusItemSink& sink);

// A header with one of the fifteen metadata names (compared after full
// Unicode lower-casing) and its value as given (no unquoting): a Meta with
// that field set, or with no field set when a number field does not read.
// Nothing for any other name.
std::optional<Meta> header_meta(std::string_view name, std::string_view value);

// Trims; then drops a pair of enclosing double quotes or apostrophes. A lone
// quote character unquotes to the empty text.
std::string_view unquote_sus_value(std::string_view value) noexcept;

}  // namespace vorlia
