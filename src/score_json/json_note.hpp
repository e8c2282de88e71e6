#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "json/json_value.hpp"

namespace vorlia {

inline constexpr int64_t kNoConnection = -1;

// The codes of a note element. Its fields keep any value a document gives;
// an unnamed code means nothing to the conversion.

// "noteBaseType": what a note is on its own, and as a point of a slide.
enum class JsonBaseType : int32_t {
  slide_end = 1,               // a tap; ends its slide
  slide_start = 2,             // a tap; starts a slide
  flick_end = 3,               // a flick; ends its slide
  trace_flick = 4,             // a trace flick
  relay = 5,                   // a relay point, hidden unless shown
  invisible_relay = 6,         // a slide point without a diamond
  tapped_start = 8,            // starts a slide on a tap of its own
  hidden_start = 9,            // a hidden tap; starts a slide
  guide_start = 10,            // starts a guide
  trace_end = 11,              // a trace tap; ends its slide
  hidden_end = 12,             // a hidden tap; ends its slide
  guide_end = 13,              // ends a guide
  guide_invisible_relay = 14,  // as invisible_relay; makes no guide by itself
};

// "category": a second code, most of them standing in for a base type.
enum class JsonCategory : int32_t {
  relay = 2,             // as JsonBaseType::relay
  flick = 3,             // a flick, on a slide point too
  hidden_slide_end = 5,  // on a JsonBaseType::hidden_end: the plain note at its slide's start stays critical
  trace = 6,             // a trace tap
  tap_or_flick = 8,      // a tap; a flick when it has a direction or is a trace
  guide = 9,             // makes its slide a guide
  invisible_relay = 11,  // as JsonBaseType::invisible_relay
};

// "direction" of a flick; every other value points straight up.
enum class JsonDirection : int32_t {
  up_left = 1,   // a diagonal arrow to the left
  up_right = 2,  // a diagonal arrow to the right
};

// "noteLineType": the curve of the slide body leaving the point.
enum class JsonLineType : int32_t {
  straight = 0,  // no line type
  ease_out = 1,  // as DirectionType::down_left
  ease_in = 2,   // as DirectionType::down
};

// One element of the note list, coerced; or a run of equal neighbours that
// link to nothing (a list of a million bare 0s is one record).
struct JsonNote {
  int64_t id = 0;
  int64_t ticks = 0;
  int64_t previous = kNoConnection;
  int64_t next = kNoConnection;
  double speed = 1.0;  // finite and above zero
  int32_t lane_start = 0;
  int32_t lane_end = 0;
  int32_t category = 0;   // JsonCategory
  int32_t base_type = 0;  // JsonBaseType
  int32_t direction = 0;  // JsonDirection
  int32_t line_type = 0;  // JsonLineType
  bool critical = false;
  bool shown = false;  // only an explicit "isSkip": false shows a relay point
  uint32_t count = 1;  // elements the record stands for
};

// The members of a note element that the conversion reads.
enum class JsonNoteField : uint8_t {
  id,
  ticks,
  previous,
  next,
  speed,
  lane_start,
  lane_end,
  category,
  base_type,
  direction,
  line_type,
  critical,
  skip,
};
inline constexpr size_t kJsonNoteFields = 13;

// The value of each field in an element (the last one given), null where
// the element has none.
using JsonNoteValues = std::array<const JsonNode*, kJsonNoteFields>;

// The field a member key names; nothing for other keys. Inline, as every
// member of every element is looked up.
inline std::optional<JsonNoteField> json_note_field(std::string_view key) noexcept {
  using enum JsonNoteField;
  switch (key.size()) {
    case 2:
      if (key == "id") return id;
      break;
    case 4:
      if (key == "type") return critical;
      break;
    case 5:
      if (key == "ticks") return ticks;
      break;
    case 6:
      if (key == "isSkip") return skip;
      break;
    case 7:
      if (key == "laneEnd") return lane_end;
      break;
    case 8:
      if (key == "category") return category;
      break;
    case 9:
      if (key == "laneStart") return lane_start;
      if (key == "direction") return direction;
      break;
    case 10:
      if (key == "speedRatio") return speed;
      break;
    case 12:
      if (key == "noteBaseType") return base_type;
      if (key == "noteLineType") return line_type;
      break;
    case 16:
      if (key == "nextConnectionId") return next;
      break;
    case 20:
      if (key == "previousConnectionId") return previous;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The note of an element with these field values.
JsonNote json_note_from_values(const JsonNoteValues& values);

// Every field but the count.
bool same_json_note(const JsonNote& a, const JsonNote& b) noexcept;

// Appends the next element's note to the list in document order, counting
// it into the last record when the two are equal and link to nothing.
void append_json_note(std::vector<JsonNote>& notes, const JsonNote& note);

// An element that is not an object gives a note with every field at its default.
JsonNote read_json_note(JsonValue element);
// The elements in document order, equal neighbours without connections as
// one record; nothing unless the list is an array.
std::vector<JsonNote> read_json_notes(std::optional<JsonValue> list);

}  // namespace vorlia
