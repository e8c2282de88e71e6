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

JsonNote json_note_from_values(const JsonNoteValues& values) {
  auto value = [&](JsonNoteField field) -> std::optional<JsonValue> {
    const JsonNode* node = values[size_t(field)];
    if (node == nullptr) return std::nullopt;
    return JsonValue(node);
  };
  using enum JsonNoteField;
  JsonNote note;
  note.id = json_int(value(id), 0);
  note.ticks = json_int(value(ticks), 0);
  note.previous = json_int(value(previous), kNoConnection);
  note.next = json_int(value(next), kNoConnection);
  note.speed = json_float(value(speed), 1.0);
  if (!std::isfinite(note.speed) || !(note.speed > 0)) note.speed = 1.0;
  note.lane_start = low_bits(json_int(value(lane_start), 0));
  note.lane_end = low_bits(json_int(value(lane_end), 0));
  note.category = low_bits(json_int(value(category), 0));
  note.base_type = low_bits(json_int(value(base_type), 0));
  note.direction = low_bits(json_int(value(direction), 0));
  note.line_type = low_bits(json_int(value(line_type), 0));
  note.critical = json_truthy(value(critical));
  std::optional<JsonValue> shown = value(skip);
  note.shown = shown && shown->kind() == JsonKind::boolean && !shown->boolean();
  return note;
}

JsonNote read_json_note(JsonValue element) {
  JsonNoteValues values{};
  for (JsonMember member : element.members())
    if (auto field = json_note_field(member.key)) values[size_t(*field)] = member.value.node();
  return json_note_from_values(values);
}

bool same_json_note(const JsonNote& a, const JsonNote& b) noexcept {
  auto fields = [](const JsonNote& n) {
    return std::tie(n.id, n.ticks, n.previous, n.next, n.speed, n.lane_start, n.lane_end, n.category, n.base_type,
                    n.direction, n.line_type, n.critical, n.shown);
  };
  return fields(a) == fields(b);
}

void append_json_note(std::vector<JsonNote>& notes, const JsonNote& note) {
  // Only unconnected notes merge: each copy of such a note makes the same
  // notes, and the copies are all taken when a chain takes their id.
  if (!notes.empty() && note.previous == kNoConnection && note.next == kNoConnection &&
      notes.back().count < UINT32_MAX && same_json_note(notes.back(), note)) {
    ++notes.back().count;
    return;
  }
  notes.push_back(note);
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
  for (JsonValue element : list->elements()) append_json_note(notes, read_json_note(element));
  return notes;
}

}  // namespace vorlia
