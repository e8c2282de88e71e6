/*
 * Parses the text with JsonNoteLists claiming "NoteList" arrays, takes the body from the root or
 * its "chart" object, builds the tick-to-bar map from the bar-length events, then reads meta,
 * events and notes. Notes are converted only after the document's scope ends.
 */
#include "score_json/read_chart_json.hpp"

#include <algorithm>

#include "json/json_reader.hpp"
#include "score_json/chart_json_events.hpp"
#include "score_json/chart_json_meta.hpp"
#include "score_json/chart_json_notes.hpp"
#include "score_json/json_coerce.hpp"
#include "score_json/json_note.hpp"
#include "score_json/json_note_list.hpp"
#include "score_json/tick_bar_map.hpp"

namespace vorlia {

std::expected<Score, ChartJsonError> read_chart_json(std::string_view text) {
  Score score;
  std::vector<JsonNote> notes;
  TickBarMap map;
  {
    // Must be passed to read_json, so that take can find its lists by node index in this same
    // document.
    JsonNoteLists lists;
    auto document = read_json(text, lists);
    if (!document) return std::unexpected(ChartJsonError(document.error()));
    JsonValue root = document->root();
    if (!root.is_object()) return std::unexpected(ChartJsonError(ExpectedJsonObject{}));
    JsonValue body = root;
    if (auto chart = root.find("chart"); chart && chart->is_object()) body = *chart;

    // Read from the root even when a "chart" body exists; defaults to 480, and 0 or less becomes
    // 1.
    int64_t ticks_per_beat = std::max<int64_t>(json_int(root.find("ticksPerBeat"), 480), 1);
    std::vector<ChartEventRecord> events = read_chart_events(body.find("MusicScoreEventDataList"));
    // Built before events are moved at the next step, and kept for the note conversion.
    map = build_tick_bar_map(ticks_per_beat, bar_length_changes(events));

    score.meta = read_chart_meta(root, body);
    score.events = convert_chart_events(std::move(events), map);
    notes = lists.take(*document, body.find("NoteList"));
  }
  // The document is gone before the notes are made.
  convert_json_notes(std::move(notes), map, score);
  normalize_events(score);
  return score;
}

}  // namespace vorlia
