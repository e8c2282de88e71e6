/*
 * Fills the chart's metadata from up to three objects: an optional info block, the root and the
 * body, each field trying fixed keys in a fixed order and taking the first text found.
 */
#include "score_json/chart_json_meta.hpp"

#include <initializer_list>

#include "json/json_reader.hpp"
#include "score_json/json_coerce.hpp"

namespace vorlia {

namespace {

struct Source {
  std::optional<JsonValue> object;
  std::string_view key;
};

// A source with no object is skipped, so a missing info block falls through to the next key.
std::optional<std::string> first_text(std::initializer_list<Source> sources) {
  for (const Source& source : sources) {
    if (!source.object) continue;
    if (auto text = json_text(source.object->find(source.key))) return text;
  }
  return std::nullopt;
}

}  // namespace

Meta read_chart_meta(JsonValue root, JsonValue body) {
  // The info block may hold its object as JSON text; that text is read here
  // and any fault in it silently yields no block.
  std::optional<JsonValue> info;
  // Holds the parsed document for the rest of the function, since info is taken from its root.
  std::optional<JsonDocument> info_document;
  if (auto block = root.find("userCustomMusicScoreInfoJson")) {
    if (block->is_object()) {
      info = block;
    } else if (block->is_string()) {
      // A string that fails to parse or holds no object leaves info empty.
      if (auto nested = read_json(block->string()); nested && nested->root().is_object()) {
        info_document = std::move(*nested);
        info = info_document->root();
      }
    }
  }
  Meta meta;
  meta.title = first_text({{info, "title"}, {root, "title"}, {body, "title"}});
  meta.artist = first_text({{info, "artist"}, {root, "artist"}});
  meta.designer = first_text({{info, "author"}, {root, "author"}, {root, "designer"}});
  meta.difficulty = first_text({{root, "musicDifficultyType"}, {body, "musicDifficultyType"}});
  meta.playlevel = first_text({{root, "playLevel"}, {body, "playLevel"}});
  meta.songid = first_text(
      {{root, "songId"}, {root, "musicId"}, {root, "MusicId"}, {body, "songId"}, {body, "musicId"}, {body, "MusicId"}});
  return meta;
}

}  // namespace vorlia
