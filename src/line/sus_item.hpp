#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "fraction/fraction.hpp"
#include "line/sus_line.hpp"

namespace vorlia {

// What the lines of a SUS text yield.
struct BarLength {
  int64_t measure = 0;
  Fraction length;
};
// A header the grammar gives no meaning to (metadata, or an unknown name):
// its name and unquoted value, views into the line.
struct Header {
  std::string_view name;
  std::string_view value;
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
enum class SusNoteKind : uint8_t { tap, directional, slide };
struct SusNote {
  Fraction bar;
  int32_t lane = 0;
  int32_t width = 0;
  SusNoteKind kind = SusNoteKind::tap;
  uint8_t type = 0;
  uint8_t channel = 0;  // slides and guides
  bool guide = false;
};
// A line of a million pairs gives a million notes: as small as the model's.
static_assert(sizeof(SusNote) <= 32);

// A pair of a note line given without its bar, which a long line's pairs
// would each have to reduce.
struct SusPair {
  uint64_t character = 0;  // where the pair starts: at measure + character / count
  uint8_t type = 0;        // the first character's digit
};
// The next pairs of a note line, in order, when the sink takes its lane's
// pairs (see SusItemSink::takes_pairs).
struct SusPairs {
  int64_t measure = 0;
  int32_t lane = 0;
  uint64_t count = 0;  // characters in the line
  std::span<const SusPair> pairs;
};

using SusItem = std::variant<BarLength, Header, TicksPerBeat, HiSpeed, SpeedTable, BpmDefinition, BpmReference,
                             SusNote, SusPairs>;

// Takes the items of a line as they are made, so that a line of a million
// pairs never waits whole in memory.
class SusItemSink {
 public:
  virtual void take(SusItem& item) = 0;
  // Whether the note lines of `lane` come as SusPairs instead of notes.
  virtual bool takes_pairs(int32_t /*lane*/) const { return false; }

 protected:
  ~SusItemSink() = default;
};

// Gives the items of one line to `sink`, in order.
void sus_line_items(const SusLine& line, SusMatcher& matcher, SusItemSink& sink);

// The pairs other than "00" in the value of a data line: at least as many as
// the notes or tempo references it gives.
size_t sus_pair_count(const SusLine& line);

// Trims; then drops a pair of enclosing double quotes or apostrophes. A lone
// quote character unquotes to the empty text.
std::string_view unquote_sus_value(std::string_view value) noexcept;

}  // namespace vorlia
