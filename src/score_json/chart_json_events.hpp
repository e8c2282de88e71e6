#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "json/json_value.hpp"
#include "score/score.hpp"
#include "score_json/tick_bar_map.hpp"

namespace vorlia {

inline constexpr int64_t kTempoEvent = 0;
inline constexpr int64_t kSpeedEvent = 1;
inline constexpr int64_t kBarLengthEvent = 3;

// One object of the event list, its fields coerced except the change value,
// whose reading depends on the type.
struct ChartEventRecord {
  int64_t ticks = 0;
  int64_t type = -1;
  int64_t id = 0;
  std::optional<JsonValue> change;
};

// The object elements of the list, in document order; nothing unless it is an array.
std::vector<ChartEventRecord> read_chart_events(std::optional<JsonValue> list);

// The bar-length events in the order the tick-to-bar map applies them.
std::vector<BarLengthChange> bar_length_changes(const std::vector<ChartEventRecord>& events);

// Tempo, speed and bar-length events at their bars, one event per bar, in
// ascending bar order; later values at a bar overwrite earlier ones.
std::vector<Event> convert_chart_events(std::vector<ChartEventRecord> events, const TickBarMap& map);

}  // namespace vorlia
