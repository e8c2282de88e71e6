/*
 * Turns a chart's event list into records, then into bar-length changes for the tick-to-bar map
 * and into merged score events; the change value is coerced only once the type is known, since
 * tempo, speed and bar length read it differently.
 */
#include "score_json/chart_json_events.hpp"

#include <algorithm>

#include "score_json/json_coerce.hpp"

namespace vorlia {

std::vector<ChartEventRecord> read_chart_events(std::optional<JsonValue> list) {
  std::vector<ChartEventRecord> records;
  if (!list || !list->is_array()) return records;
  records.reserve(list->size());
  for (JsonValue element : list->elements()) {
    // Non-object elements are skipped; within an object a repeated key keeps its last value.
    if (!element.is_object()) continue;
    std::optional<JsonValue> ticks, type, id;
    ChartEventRecord record;
    for (JsonMember member : element.members()) {
      if (member.key == "ticks")
        ticks = member.value;
      else if (member.key == "eventType")
        type = member.value;
      else if (member.key == "changeValue")
        record.change = member.value;
      else if (member.key == "id")
        id = member.value;
    }
    // A missing field takes the default given here, so a record without eventType has type -1 and
    // matches no known kind.
    record.ticks = json_int(ticks, 0);
    record.type = json_int(type, -1);
    record.id = json_int(id, 0);
    records.push_back(record);
  }
  return records;
}

std::vector<BarLengthChange> bar_length_changes(const std::vector<ChartEventRecord>& events) {
  std::vector<const ChartEventRecord*> bar_lengths;
  for (const ChartEventRecord& event : events)
    if (event.type == kBarLengthEvent) bar_lengths.push_back(&event);
  // Stable, so records with equal ticks and id keep document order.
  std::ranges::stable_sort(bar_lengths, {},
                           [](const ChartEventRecord* event) { return std::pair(event->ticks, event->id); });
  std::vector<BarLengthChange> changes;
  changes.reserve(bar_lengths.size());
  for (const ChartEventRecord* event : bar_lengths)
    changes.push_back(BarLengthChange{event->ticks, json_bar_length(event->change)});
  return changes;
}

std::vector<Event> convert_chart_events(std::vector<ChartEventRecord> events, const TickBarMap& map) {
  // Within one tick the order is tempo (0), speed (1), bar length (3); two tempo records at one
  // tick, say 120 then 150, leave the bar at 150.
  std::ranges::stable_sort(events, {},
                           [](const ChartEventRecord& event) { return std::pair(event.ticks, event.type); });
  std::vector<Event> merged;
  for (const ChartEventRecord& record : events) {
    // Other types are dropped before their bar is worked out.
    if (record.type != kTempoEvent && record.type != kSpeedEvent && record.type != kBarLengthEvent) continue;
    const Fraction bar = tick_to_bar(map, record.ticks);
    // Bars grow strictly with ticks, and the records are sorted by ticks, so
    // the events of one bar are neighbours: one event takes them all, a later
    // value of a field replacing an earlier one.
    if (merged.empty() || merged.back().bar != bar) {
      merged.emplace_back();
      merged.back().bar = bar;
    }
    Event& event = merged.back();
    // Tempo and bar length become fractions; speed stays a double.
    if (record.type == kTempoEvent)
      event.bpm = fraction_from_double(json_float(record.change, 120));
    else if (record.type == kSpeedEvent)
      own_detail(event).speed = json_float(record.change, 1);
    else
      own_detail(event).bar_length = fraction_from_double(json_bar_length(record.change));
  }
  return merged;
}

}  // namespace vorlia
