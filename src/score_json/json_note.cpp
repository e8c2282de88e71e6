#include "score_json/json_note.hpp"

#include <cmath>
#include <cstdint>
#include <tuple>

#include "score_json/json_coerce.hpp"

namespace vorlia {

namespace {

// Note lists up to this many elements reserve a record for each.
constexpr size_t kUncountedElements = 65536;

// The low 32 bits, as the format's lane and code fields are 32-bit.
int32_t low_bits(int64_t value) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

JsonNote read_json_note(JsonValue element) {
  std::optional<JsonValue> id, ticks, previous, next, speed, lane_start, lane_end, category, base_type, direction,
      line_type, critical, skip;
  for (JsonMember member : element.members()) {
    std::string_view key = member.key;
    switch (key.size()) {
      case 2:
        if (key == "id") id = member.value;
        break;
      case 4:
        if (key == "type") critical = member.value;
        break;
      case 5:
        if (key == "ticks") ticks = member.value;
        break;
      case 6:
        if (key == "isSkip") skip = member.value;
        break;
      case 7:
        if (key == "laneEnd") lane_end = member.value;
        break;
      case 8:
        if (key == "category") category = member.value;
        break;
      case 9:
        if (key == "laneStart")
          lane_start = member.value;
        else if (key == "direction")
          direction = member.value;
        break;
      case 10:
        if (key == "speedRatio") speed = member.value;
        break;
      case 12:
        if (key == "noteBaseType")
          base_type = member.value;
        else if (key == "noteLineType")
          line_type = member.value;
        break;
      case 16:
        if (key == "nextConnectionId") next = member.value;
        break;
      case 20:
        if (key == "previousConnectionId") previous = member.value;
        break;
      default:
        break;
    }
  }
  JsonNote note;
  note.id = json_int(id, 0);
  note.ticks = json_int(ticks, 0);
  note.previous = json_int(previous, kNoConnection);
  note.next = json_int(next, kNoConnection);
  note.speed = json_float(speed, 1.0);
  if (!std::isfinite(note.speed) || !(note.speed > 0)) note.speed = 1.0;
  note.lane_start = low_bits(json_int(lane_start, 0));
  note.lane_end = low_bits(json_int(lane_end, 0));
  note.category = low_bits(json_int(category, 0));
  note.base_type = low_bits(json_int(base_type, 0));
  note.direction = low_bits(json_int(direction, 0));
  note.line_type = low_bits(json_int(line_type, 0));
  note.critical = json_truthy(critical);
  note.shown = skip && skip->kind() == JsonKind::boolean && !skip->boolean();
  return note;
}

bool same_json_note(const JsonNote& a, const JsonNote& b) noexcept {
  auto fields = [](const JsonNote& n) {
    return std::tie(n.id, n.ticks, n.previous, n.next, n.speed, n.lane_start, n.lane_end, n.category, n.base_type,
                    n.direction, n.line_type, n.critical, n.shown);
  };
  return fields(a) == fields(b);
}

std::vector<JsonNote> read_json_notes(std::optional<JsonValue> list) {
  std::vector<JsonNote> notes;
  if (!list || !list->is_array()) return notes;
  // Elements without members all read as the default note, so a run of them
  // is one record. A list longer than any chart's counts its records first,
  // so that its room is no more than they take; a shorter one is given room
  // for every element without that walk.
  size_t records = list->size();
  if (records > kUncountedElements) {
    records = 0;
    bool in_run = false;
    for (JsonValue element : list->elements()) {
      bool plain = !element.is_object() || element.size() == 0;
      records += !plain || !in_run;
      in_run = plain;
    }
  }
  notes.reserve(records);
  for (JsonValue element : list->elements()) {
    JsonNote note = read_json_note(element);
    // Only unconnected notes merge: each copy of such a note makes the same
    // notes, and the copies are all taken when a chain takes their id.
    if (!notes.empty() && note.previous == kNoConnection && note.next == kNoConnection &&
        notes.back().count < UINT32_MAX && same_json_note(notes.back(), note)) {
      ++notes.back().count;
      continue;
    }
    notes.push_back(note);
  }
  return notes;
}

}  // namespace vorlia
