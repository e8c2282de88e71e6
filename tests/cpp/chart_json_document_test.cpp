/*
 * Exercises read_chart_json on whole documents: which texts fail and with what message, which
 * object supplies the notes, where ticksPerBeat is taken from, and which keys fill each metadata
 * field. The helper read records a non-fatal failure and returns an empty Score so later checks
 * still run, while error_of reduces any result to its message or "no error" so table rows compare
 * plain strings. Most tests loop over rows of input and expected value, printing the input on a
 * mismatch.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "score_json/read_chart_json.hpp"

using namespace vorlia;

namespace {

// On failure the error text and the input go into a non-fatal failure and a default Score comes
// back, so the caller's checks run on empty data rather than on an empty result.
Score read(std::string_view text) {
  auto score = read_chart_json(text);
  if (!score) {
    ADD_FAILURE() << chart_json_error_text(score.error()) << " for " << text;
    return Score{};
  }
  return std::move(*score);
}

std::string error_of(std::string_view text) {
  auto score = read_chart_json(text);
  return score ? "no error" : chart_json_error_text(score.error());
}

TEST(ChartJsonDocument, ErrorsAreNonJsonTextAndNonObjectRoots) {
  // Syntax errors carry a line and a column that counts from 1 at the offending byte, as the stray
  // "}" at byte 15 and the "x" at byte 4 show, and 0 for empty text; any well-formed root that is
  // not an object, even a string holding "{}", gives one message.
  const std::pair<const char*, const char*> rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"#SUS 1", "expected value at line 1 column 1"},
      {"{\"NoteList\": [}", "expected value at line 1 column 15"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[]", "expected a JSON object"},
      {"1", "expected a JSON object"},
      {"null", "expected a JSON object"},
      {"\"{}\"", "expected a JSON object"},
      {"\n[1]", "expected a JSON object"},
      {"{}", "no error"},
  };
  for (auto [text, message] : rows) EXPECT_EQ(error_of(text), message) << text;
  // The error is a variant: ExpectedJsonObject for a non-object root, and JsonError holding fault,
  // line and column for a syntax error.
  EXPECT_TRUE(std::holds_alternative<ExpectedJsonObject>(read_chart_json("[]").error()));
  EXPECT_EQ(std::get<JsonError>(read_chart_json("").error()), (JsonError{JsonFault::eof_in_value, 1, 0}));
}

TEST(ChartJsonDocument, EmptyObjectGivesEmptyScore) {
  Score score = read("{}");
  EXPECT_TRUE(score.notes.empty());
  EXPECT_TRUE(score.active_notes.empty());
  EXPECT_TRUE(score.events.empty());
  EXPECT_FALSE(score.meta.title || score.meta.artist || score.meta.designer || score.meta.difficulty ||
               score.meta.playlevel || score.meta.songid);
}

// A "chart" value is used only when it is an object, and then the root's NoteList is ignored (2
// notes, not 1); a number or array falls back to the root. A NoteList that is an object gives no
// notes, a non-list event list does not fail the read, and each non-object element still makes a
// note.
TEST(ChartJsonDocument, BodyIsChartObjectOrElseRoot) {
  EXPECT_EQ(read(R"({"chart": {"NoteList": [{}, {}]}, "NoteList": [{}]})").notes.size(), 2u);
  EXPECT_EQ(read(R"({"chart": 5, "NoteList": [{}]})").notes.size(), 1u);
  EXPECT_EQ(read(R"({"chart": [], "NoteList": [{}]})").notes.size(), 1u);
  EXPECT_EQ(read(R"({"NoteList": {"a": {}}, "MusicScoreEventDataList": 3})").notes.size(), 0u);
  EXPECT_EQ(read(R"({"NoteList": [1, "x", null]})").notes.size(), 3u);
}

// With no root ticksPerBeat, tick 1920 is bar 1, so a bar is four beats of 480. A value of 240
// gives 960-tick bars and bar 2; 0 or -5 act as 1, giving 4-tick bars and bar 480; "abc" keeps the
// default; " 96 " reads as 96, so 1920 / 384 = bar 5. The same key inside "chart" is ignored.
TEST(ChartJsonDocument, TicksPerBeatComesFromRootOnly) {
  auto bar_of_tick_1920 = [](const std::string& prefix) {
    Score score = read("{" + prefix + R"("chart": {"NoteList": [{"ticks": 1920}]}})");
    return score.notes.at(0).bar;
  };
  EXPECT_EQ(bar_of_tick_1920(""), (Fraction{1, 1}));
  EXPECT_EQ(bar_of_tick_1920(R"("ticksPerBeat": 240, )"), (Fraction{2, 1}));
  EXPECT_EQ(bar_of_tick_1920(R"("ticksPerBeat": 0, )"), (Fraction{480, 1}));
  EXPECT_EQ(bar_of_tick_1920(R"("ticksPerBeat": -5, )"), (Fraction{480, 1}));
  EXPECT_EQ(bar_of_tick_1920(R"("ticksPerBeat": "abc", )"), (Fraction{1, 1}));
  EXPECT_EQ(bar_of_tick_1920(R"("ticksPerBeat": " 96 ", )"), (Fraction{5, 1}));
  Score inner = read(R"({"chart": {"ticksPerBeat": 240, "NoteList": [{"ticks": 1920}]}})");
  EXPECT_EQ(inner.notes.at(0).bar, (Fraction{1, 1}));
}

// Expected title, artist, designer, difficulty, playlevel and songid; null for absent.
struct MetaCase {
  const char* text;
  std::array<const char*, 6> fields;
};

std::optional<std::string> text_or_absent(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

TEST(ChartJsonDocument, MetadataSourcesInOrder) {
  // Non-string scalars keep their JSON text. userCustomMusicScoreInfoJson, as an object or a
  // string of object JSON, overrides the root unless its field is null; its author fills designer
  // ahead of the root, but its playLevel is unused. Inside "chart" only title, musicDifficultyType
  // and playLevel count, and the root wins for playLevel. For songid, root musicId beats MusicId,
  // which beats chart songId, and null falls through. A repeated key keeps its last value.
  const MetaCase rows[] = {
      {R"({"title": 12})", {"12", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"title": true, "artist": 1.5})", {"true", "1.5", nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": {"title": null}, "title": "root"})",
       {"root", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": "{\"title\": \"info\"}", "title": "root"})",
       {"info", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": "{\"title\": ", "title": "root"})",
       {"root", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": "[\"title\"]", "title": "root"})",
       {"root", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": 5, "title": "root"})",
       {"root", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": {"author": "a", "playLevel": "30"}, "designer": "d"})",
       {nullptr, nullptr, "a", nullptr, nullptr, nullptr}},
      {R"({"designer": "d"})", {nullptr, nullptr, "d", nullptr, nullptr, nullptr}},
      {R"({"author": [], "designer": "d"})", {nullptr, nullptr, "d", nullptr, nullptr, nullptr}},
      {R"({"chart": {"designer": "d", "author": "a", "artist": "x"}})",
       {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"chart": {"title": "body", "musicDifficultyType": "master", "playLevel": 31}})",
       {"body", nullptr, nullptr, "master", "31", nullptr}},
      {R"({"playLevel": "28", "chart": {"playLevel": 31}})", {nullptr, nullptr, nullptr, nullptr, "28", nullptr}},
      {R"({"MusicId": 3, "chart": {"songId": "s"}})", {nullptr, nullptr, nullptr, nullptr, nullptr, "3"}},
      {R"({"musicId": 2, "MusicId": 3})", {nullptr, nullptr, nullptr, nullptr, nullptr, "2"}},
      {R"({"songId": null, "chart": {"MusicId": 9}})", {nullptr, nullptr, nullptr, nullptr, nullptr, "9"}},
      {R"({"title": "first", "title": "last"})", {"last", nullptr, nullptr, nullptr, nullptr, nullptr}},
      {R"({"userCustomMusicScoreInfoJson": "{\"title\": \"a\\u00e9\"}"})",
       {"a\xC3\xA9", nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const MetaCase& row : rows) {
    Meta meta = read(row.text).meta;
    EXPECT_EQ(meta.title, text_or_absent(row.fields[0])) << row.text;
    EXPECT_EQ(meta.artist, text_or_absent(row.fields[1])) << row.text;
    EXPECT_EQ(meta.designer, text_or_absent(row.fields[2])) << row.text;
    EXPECT_EQ(meta.difficulty, text_or_absent(row.fields[3])) << row.text;
    EXPECT_EQ(meta.playlevel, text_or_absent(row.fields[4])) << row.text;
    EXPECT_EQ(meta.songid, text_or_absent(row.fields[5])) << row.text;
    // No row sets any of the six other metadata fields.
    EXPECT_FALSE(meta.subtitle || meta.genre || meta.wave || meta.jacket || meta.movieoffset || meta.basebpm);
  }
}

}  // namespace
