/*
 * Checks that the JsonNoteLists collector filled during read_json gives exactly the notes
 * read_json_notes makes from the fully read document, for the NoteList at the root and inside an
 * object "chart". expect_same_reading reads each text both ways, compares either their errors or
 * each list's notes, and counts the lists the collector took. The tests cover plain lists,
 * elements that repeat the previous element's spelling, lists left to the reader, every cut and
 * one-byte change of a sample chart, and the charts in a shared folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.hpp"
#include "score_json/json_note.hpp"
#include "score_json/json_note_list.hpp"
#include "score_json/read_chart_json.hpp"

using namespace vorlia;

namespace {

// Prints every JsonNote field and the count, one note per line, for the failure message.
std::string describe(const std::vector<JsonNote>& notes) {
  std::string text;
  for (const JsonNote& n : notes) {
    text += std::to_string(n.id) + " " + std::to_string(n.ticks) + " " + std::to_string(n.previous) + " " +
            std::to_string(n.next) + " " + std::to_string(n.speed) + " " + std::to_string(n.lane_start) + " " +
            std::to_string(n.lane_end) + " " + std::to_string(n.category) + " " + std::to_string(n.base_type) + " " +
            std::to_string(n.direction) + " " + std::to_string(n.line_type) + " " + std::to_string(n.critical) + " " +
            std::to_string(n.shown) + " x" + std::to_string(n.count) + "\n";
  }
  return text;
}

// Equal length, then for each pair in order same_json_note and an equal count.
bool same_notes(const std::vector<JsonNote>& a, const std::vector<JsonNote>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_json_note(a[i], b[i]) || a[i].count != b[i].count) return false;
  return true;
}

// Where a chart's notes may be: the root's list and that of its "chart" object.
std::vector<std::optional<JsonValue>> note_lists(JsonValue root) {
  // The chart's list is looked up only when "chart" is an object; find gives an empty optional
  // when the key is absent.
  std::vector<std::optional<JsonValue>> lists = {root.find("NoteList")};
  if (auto chart = root.find("chart"); chart && chart->is_object()) lists.push_back(chart->find("NoteList"));
  return lists;
}

// Reads the text with the note lists taken and without: the same error, or
// the same notes in every list a chart may use. Gives the number of those
// lists that were taken (non-empty in the reader's document, empty in the
// other).
size_t expect_same_reading(std::string_view text) {
  JsonNoteLists taken_lists;
  auto taken = read_json(text, taken_lists);
  auto whole = read_json(text);
  EXPECT_EQ(taken.has_value(), whole.has_value()) << text;
  if (!whole || !taken) {
    if (!whole && !taken) {
      EXPECT_EQ(taken.error(), whole.error()) << text;
    }
    // A failing plain read must also make read_chart_json fail with that same JsonError.
    if (!whole) {
      auto chart = read_chart_json(text);
      EXPECT_TRUE(!chart && std::get<JsonError>(chart.error()) == whole.error()) << text;
    }
    return 0;
  }
  auto from_taken = note_lists(taken->root());
  auto from_whole = note_lists(whole->root());
  size_t count = 0;
  for (size_t i = 0; i < from_whole.size(); ++i) {
    std::vector<JsonNote> expected = read_json_notes(from_whole[i]);
    count += from_whole[i] && from_whole[i]->is_array() && from_whole[i]->size() > 0 && from_taken[i]->size() == 0;
    // take turns the list back into notes; lists not taken, absent ones included, must still match
    // read_json_notes.
    std::vector<JsonNote> got = taken_lists.take(*taken, from_taken[i]);
    EXPECT_TRUE(same_notes(got, expected)) << text << "\ntaken:\n" << describe(got) << "read:\n" << describe(expected);
  }
  return count;
}

// A pretty-printed chart as the charts write it, with a few of everything
// the plain form holds; the second note spells its members as the first.
constexpr std::string_view kChart = R"({
  "$id": "1",
  "MusicScoreEventDataList": [
    {
      "$id": "2",
      "eventType": 0,
      "ticks": 0,
      "changeValue": 175.0
    }
  ],
  "NoteList": [
    {
      "$id": "3",
      "id": 808,
      "ticks": 240,
      "laneStart": -1,
      "laneEnd": 2,
      "category": 1,
      "type": 0,
      "speedRatio": 1.25,
      "noteLineType": 0,
      "noteBaseType": 2,
      "previousConnectionId": -1,
      "nextConnectionId": 809,
      "direction": 0,
      "isSkip": false,
      "IsSingle": null
    },
    {
      "$id": "4",
      "id": 810,
      "ticks": 480,
      "laneStart": 11,
      "laneEnd": 12,
      "category": 3,
      "type": 1,
      "speedRatio": 0.5,
      "noteLineType": 2,
      "noteBaseType": 1,
      "previousConnectionId": -1,
      "nextConnectionId": -1,
      "direction": 2,
      "isSkip": true,
      "IsSingle": "x"
    },
    {
      "$id": "5",
      "id": 809,
      "ticks": "720",
      "type": true,
      "speedRatio": -0.0,
      "previousConnectionId": 808
    }
  ],
  "MusicId": 0
})";

// Each row gives the lists expected taken: an empty list has nothing to take, root and chart lists
// together give 2, and with a repeated "chart" key whose last value is 1 only the root list
// counts. Spacing, repeated members, numbers written as strings, punctuation inside strings and
// the sample chart are all taken.
TEST(ChartJsonNoteList, PlainListsAreTakenWithTheReadersNotes) {
  const std::pair<const char*, size_t> rows[] = {
      {R"({"NoteList": []})", 0},
      {R"({"NoteList": [ ]})", 0},
      {R"({"NoteList":[{"id":1,"ticks":480,"laneStart":3,"laneEnd":5,"type":1}]})", 1},
      {"{ \"NoteList\" : [ { \"id\" : 1 , \"ticks\" :\t2 } ,\r\n { } ] }", 1},
      {R"({"NoteList": [{"ticks": 1, "ticks": 2, "id": "7", "id": 8}]})", 1},
      {R"({"NoteList": [{"ticks": " 12 ", "laneStart": "3.6", "type": "false", "speedRatio": "2"}]})", 1},
      {R"({"NoteList": [{"type": "0"}, {"type": ""}, {"type": "x"}, {"type": 0.0}, {"type": -0}]})", 1},
      {R"({"NoteList": [{"isSkip": false, "type": true, "ticks": null}, {"isSkip": null}, {"isSkip": 0}]})", 1},
      {R"({"NoteList": [{"ticks": -0, "id": -12, "laneStart": 123456789012345678, "laneEnd": 4294967297}]})", 1},
      {R"({"NoteList": [{"speedRatio": 0.1}, {"speedRatio": -0.25}, {"speedRatio": 0.0}, {"speedRatio": 2.5}]})", 1},
      {R"({"NoteList": [{"speedRatio": 9007199254740.992}, {"ticks": 0.5}, {"ticks": 1.5}, {"ticks": -2.5}]})", 1},
      {R"({"NoteList": [{}, {}, {"ticks": 1}, {"ticks": 1}, {"ticks": 1, "nextConnectionId": 3}, {"ticks": 1}]})", 1},
      {R"({"chart": {"NoteList": [{"ticks": 5}]}, "NoteList": [{"ticks": 6}]})", 2},
      {R"({"NoteList": [{"ticks": 5}], "NoteList": [{"ticks": 6}, {"ticks": 7}]})", 1},
      {R"({"chart": {"NoteList": [{"ticks": 5}]}, "chart": 1, "NoteList": [{"ticks": 6}]})", 1},
      {R"({"NoteList": [{"category": "~!#$%&'()*+,-./:;<=>?@[]^_`{|}"}]})", 1},
      {kChart.data(), 1},
  };
  for (auto [text, taken] : rows) EXPECT_EQ(expect_same_reading(text), taken) << text;
}

// Elements that spell their members as the one before them are read by
// comparing the text up to each value; every way of parting from that
// spelling reads as member by member.
TEST(ChartJsonNoteList, ElementsLikeTheLastReadAsMemberByMember) {
  // An element of 40 short members plus ticks, used twice in a row.
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  many += "\"ticks\": 7}";
  // An element whose first key is 60 bytes long, used twice in a row.
  const std::string long_key = "{\"" + std::string(60, 'k') + "\": 1, \"ticks\": 2}";
  // Each row parts from the previous element's spelling one way: a changed value or sign, extra
  // spacing or a newline before a value, a member added or dropped, a changed key, a space before
  // a comma, a string for a number, a space after the brace, or an empty element between.
  const std::string rows[] = {
      R"({"NoteList": [{"a": 1, "ticks": 2}, {"a": 1, "ticks": 3}, {"a": -1, "ticks": 4.5}]})",
      "{\"NoteList\": [{\"a\": 1, \"ticks\": 2}, {\"a\": 1, \"ticks\":  3}, {\"a\": 1, \"ticks\":\n3}]}",
      R"({"NoteList": [{"a": 1, "ticks": 2}, {"a": 1, "ticks": 3, "id": 4}, {"a": 1, "ticks": 3}]})",
      R"({"NoteList": [{"a": 1, "ticks": 2, "id": 4}, {"a": 1, "ticks": 3}, {"a": 1, "ticks": 3, "id": 5}]})",
      R"({"NoteList": [{"a": 1, "ticks": 2}, {"a": 1, "tickz": 3}, {"a": 1, "ticks": 3}]})",
      R"({"NoteList": [{"a": 1, "ticks": 2}, {"b": 1, "ticks": 3}, {"a": 1, "ticks": 3}]})",
      R"({"NoteList": [{"ticks": 2 , "id": 1}, {"ticks": 3 , "id": 2}, {"ticks": 3, "id": 2}]})",
      R"({"NoteList": [{"ticks": "2", "id": 1}, {"ticks": "3", "id": 1}, {"ticks": 3, "id": "1"}]})",
      R"({"NoteList":[{"id":1},{"id":2},{ "id":3},{"id":4}]})",
      R"({"NoteList": [{"a": 1}, {}, {"a": 1}, {"a": 2}]})",
      "{\"NoteList\": [" + many + ", " + many + "]}",
      "{\"NoteList\": [" + long_key + ", " + long_key + "]}",
  };
  for (const std::string& text : rows) EXPECT_EQ(expect_same_reading(text), 1u) << text;
}

TEST(ChartJsonNoteList, OtherListsAreLeftToTheReader) {
  const char* rows[] = {
      R"({"NoteList": [{"ti\u0063ks": 5}]})",
      R"({"NoteList": [{"ticks": "\u0031"}]})",
      "{\"NoteList\": [{\"title\": \"\xc3\xa9\", \"ticks\": 3}]}",
      "{\"NoteList\": [{\"t\xc3\xa9\": 1, \"ticks\": 3}]}",
      R"({"NoteList": [{"ticks": 1e3}]})",
      R"({"NoteList": [{"ticks": 1E3}]})",
      R"({"NoteList": [{"ticks": 2.5e-1}]})",
      R"({"NoteList": [{"ticks": 1234567890123456789}]})",
      R"({"NoteList": [{"ticks": -9223372036854775808}]})",
      R"({"NoteList": [{"ticks": 18446744073709551615}]})",
      R"({"NoteList": [{"ticks": 123456789012345678901234567890}]})",
      R"({"NoteList": [{"speedRatio": 0.12345678901234567890123}]})",
      R"({"NoteList": [{"ticks": 9007199254740993.5}]})",
      R"({"NoteList": [{"speedRatio": 9007199254740992.0}]})",
      R"({"NoteList": [{"ticks": [1]}]})",
      R"({"NoteList": [{"x": {"y": 1}, "ticks": 2}]})",
      R"({"NoteList": [1, {"ticks": 2}, null]})",
      R"({"NoteList": [[], {}]})",
      R"({"a": {"NoteList": [{"ticks": 1}]}, "chart": {"b": {"NoteList": [{"ticks": 1}]}}})",
  };
  for (const char* text : rows) EXPECT_EQ(expect_same_reading(text), 0u) << text;
}

// Every cut, and every byte replaced by, or with, a byte that matters to
// JSON: the same error or the same notes either way.
TEST(ChartJsonNoteList, DamagedChartsReadAsTheReaderReadsThem) {
  // The sample again as the body of a root "chart" object, so the chart's list is the one at
  // stake.
  const std::string wrapped = "{\"chart\": " + std::string(kChart) + "}";
  // Bytes that matter to JSON syntax, whitespace, number and literal letters, plus a control byte,
  // DEL and a lone non-ASCII byte.
  const std::string_view bytes = "\"\\,:{}[] \n\t0-.eE+tfnu\x01\x7f\xc3";
  size_t taken = 0;
  for (const std::string& chart : {std::string(kChart), wrapped}) {
    // Every prefix, from empty text to the whole.
    for (size_t cut = 0; cut <= chart.size(); ++cut) taken += expect_same_reading(chart.substr(0, cut));
    for (size_t i = 0; i < chart.size(); ++i) {
      std::string damaged(chart);
      // Each byte is also removed, replaced by each listed byte and preceded by it, each time in a
      // fresh copy of the text.
      damaged.erase(i, 1);
      taken += expect_same_reading(damaged);
      for (char byte : bytes) {
        std::string replaced(chart);
        replaced[i] = byte;
        taken += expect_same_reading(replaced);
        std::string inserted(chart);
        inserted.insert(i, 1, byte);
        taken += expect_same_reading(inserted);
      }
    }
  }
  // Most damage lies in the note list, which then is not taken; the rest leaves it plain.
  EXPECT_GT(taken, 1000u);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives empty text.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ChartJsonNoteList, SharedChartsAreTakenWithTheReadersNotes) {
  // The folder is found from this source file's path, and the test is skipped when it is not
  // there.
  std::filesystem::path folder =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "charts" /
      "json";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "shared charts not present";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    std::string text = read_file(entry.path());
    // A chart holding an empty NoteList, spelt with one space after the colon, expects no list
    // taken; any other expects exactly one.
    bool empty = text.find("\"NoteList\": []") != std::string::npos;
    EXPECT_EQ(expect_same_reading(text), empty ? 0u : 1u) << entry.path();
  }
}

}  // namespace
