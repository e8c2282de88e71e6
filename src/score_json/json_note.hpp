#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "json/json_value.hpp"

namespace vorlia {

inline constexpr int64_t kNoConnection = -1;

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
  int32_t category = 0;
  int32_t base_type = 0;
  int32_t direction = 0;
  int32_t line_type = 0;
  bool critical = false;
  bool shown = false;  // only an explicit "isSkip": false shows a relay point
  uint32_t count = 1;  // elements the record stands for
};

// Every field but the count.
bool same_json_note(const JsonNote& a, const JsonNote& b) noexcept;

// An element that is not an object gives a note with every field at its default.
JsonNote read_json_note(JsonValue element);
// The elements in document order, equal neighbours without connections as
// one record; nothing unless the list is an array.
std::vector<JsonNote> read_json_notes(std::optional<JsonValue> list);

}  // namespace vorlia
