/*
 * Checks how note elements become Notes: field coercions, repeated elements, speed ratios, slide
 * chains with their links and channels, relay points, flick, trace and guide markers, and the
 * order of active notes. convert wraps the elements in a root NoteList, reads it, renders each
 * note as a line through describe and links_of, and keeps the active indices and raw Score. slide
 * builds a two-point chain, and channels reads the channel of each slide head from the raw Score.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score_json/read_chart_json.hpp"

using namespace vorlia;

namespace {

// Prints a bar as "n" or "n/d", so bar 0 is "0" and a quarter bar "1/4".
std::string bar_text(Fraction bar) {
  std::string text = std::to_string(bar.numerator);
  if (bar.denominator != 1) text += "/" + std::to_string(bar.denominator);
  return text;
}

// One line per note: kind and type, bar, lane and width, then the links.
std::string describe(const Note& note, const NoteLinks& links) {
  // Lines start with S, D or T and the type, then bar, lane and width; a slide adds its tap,
  // directional, next and head indices and channel, with -1 for no link and a trailing g for a
  // guide, and a directional adds its tap index.
  std::string place = " " + bar_text(note.bar) + " l" + std::to_string(note.lane) + "w" + std::to_string(note.width);
  if (note.kind == NoteKind::slide) {
    return "S" + std::to_string(note.type) + place + " t" + std::to_string(links.tap) + " d" +
           std::to_string(links.directional) + " n" + std::to_string(links.next) + " h" + std::to_string(links.head) +
           " c" + std::to_string(note.channel) + (note.guide ? " g" : "");
  }
  if (note.kind == NoteKind::directional)
    return "D" + std::to_string(note.type) + place + " t" + std::to_string(links.tap);
  return "T" + std::to_string(note.type) + place;
}

struct Converted {
  std::vector<std::string> notes;
  std::vector<uint32_t> active;
  Score raw;
};

Converted convert(const std::vector<std::string>& notes) {
  std::string text = R"({"NoteList": [)";
  for (size_t i = 0; i < notes.size(); ++i) text += (i ? "," : "") + notes[i];
  auto score = read_chart_json(text + "]}");
  // On failure the error is recorded and an empty Converted comes back, so the expectations fail
  // on empty lists.
  if (!score) {
    ADD_FAILURE() << chart_json_error_text(score.error());
    return {};
  }
  Converted converted;
  for (const Note& note : score->notes) converted.notes.push_back(describe(note, links_of(*score, note)));
  converted.active = score->active_notes;
  converted.raw = std::move(*score);
  return converted;
}

using Lines = std::vector<std::string>;
using Indices = std::vector<uint32_t>;

// A two-point slide from tick a to tick b on lanes 0..1, ids id and id + 1.
std::vector<std::string> slide(int id, int a, int b) {
  return {"{\"id\": " + std::to_string(id) + ", \"ticks\": " + std::to_string(a) +
              ", \"laneEnd\": 1, \"nextConnectionId\": " + std::to_string(id + 1) + "}",
          "{\"id\": " + std::to_string(id + 1) + ", \"ticks\": " + std::to_string(b) +
              ", \"laneEnd\": 1, \"previousConnectionId\": " + std::to_string(id) + "}"};
}

// The channel of each slide, in the order the slides start in the note list.
std::vector<int32_t> channels(const Converted& converted) {
  std::vector<int32_t> result;
  for (size_t i = 0; i < converted.raw.notes.size(); ++i) {
    const Note& note = converted.raw.notes[i];
    // A slide note is a head when its head index is its own index, so each chain counts once.
    if (note.kind == NoteKind::slide && links_of(converted.raw, i).head == int64_t(i)) result.push_back(note.channel);
  }
  return result;
}

TEST(ChartJsonNotes, DefaultNoteIsOneTap) {
  Converted converted = convert({"{}"});
  // An empty element is a type 1 tap at bar 0, lane 2, width 1, and the one active note; a
  // non-object element gives the same.
  EXPECT_EQ(converted.notes, (Lines{"T1 0 l2w1"}));
  EXPECT_EQ(converted.active, (Indices{0}));
  EXPECT_EQ(convert({"1"}).notes, (Lines{"T1 0 l2w1"}));
}

TEST(ChartJsonNotes, FieldCoercions) {
  struct Row {
    const char* note;
    const char* line;
  };
  // Lane is laneStart + 2 and width laneEnd - laneStart + 1, both as 32-bit values, a width below
  // 1 becoming 1: laneStart 2^32 + 2 acts as 2, and start 2147483647 with end -2147483648 gives
  // lane -2147483647, width 2. "False" keeps type 1 while "FALSE" gives type 2, noteBaseType 2^32
  // + 1 acts as 1, and tick "960.4" reads as 960, half a bar.
  const Row rows[] = {
      {R"({"laneStart": 4294967298, "laneEnd": 4294967299})", "T1 0 l4w2"},
      {R"({"laneStart": 3, "laneEnd": 1})", "T1 0 l5w1"},
      {R"({"laneStart": 2147483647, "laneEnd": -2147483648})", "T1 0 l-2147483647w2"},
      {R"({"laneStart": -2147483648, "laneEnd": 2147483647})", "T1 0 l-2147483646w1"},
      {R"({"laneStart": 0, "laneEnd": 2147483646})", "T1 0 l2w2147483647"},
      {R"({"laneStart": -1, "laneEnd": 2147483646})", "T1 0 l1w1"},
      {R"({"noteBaseType": 1, "type": "False"})", "T1 0 l2w1"},
      {R"({"noteBaseType": 1, "type": "FALSE"})", "T2 0 l2w1"},
      {R"({"noteBaseType": 1, "type": 0.0})", "T1 0 l2w1"},
      {R"({"noteBaseType": 1, "type": 1})", "T2 0 l2w1"},
      {R"({"noteBaseType": "9", "type": true})", "T8 0 l2w1"},
      {R"({"noteBaseType": 4294967297, "type": true})", "T2 0 l2w1"},
      {R"({"category": 6, "type": 1})", "T6 0 l2w1"},
      {R"({"noteBaseType": 11})", "T5 0 l2w1"},
      {R"({"ticks": "960.4"})", "T1 1/2 l2w1"},
  };
  for (const Row& row : rows) EXPECT_EQ(convert({row.note}).notes, (Lines{row.line})) << row.note;
}

// Equal neighbours without connections are read as one record; each of its
// elements still makes its own notes, wherever the sort puts the record.
TEST(ChartJsonNotes, RepeatedElementsEachMakeTheirNotes) {
  // Equal elements, however written, keep one note each in sorted place: two at tick 0 and three
  // at 480. Two flick elements each make a tap and a directional linked to its own tap, at 0 and
  // 2.
  const std::vector<std::pair<Lines, Lines>> rows = {
      {{"0", "0", "{}", "null", "\"x\"", "[]"}, Lines(6, "T1 0 l2w1")},
      {{"{\"ticks\": 480}", "0", "0", "{\"ticks\": 480}", "{\"ticks\": 480}"},
       {"T1 0 l2w1", "T1 0 l2w1", "T1 1/4 l2w1", "T1 1/4 l2w1", "T1 1/4 l2w1"}},
      {{"{\"noteBaseType\": 3}", "{\"noteBaseType\": 3}"}, {"T1 0 l2w1", "D1 0 l2w1 t0", "T1 0 l2w1", "D1 0 l2w1 t2"}},
      // A chain that reaches id 0 takes every default note, however many.
      {{"0", "{\"id\": 5, \"nextConnectionId\": 0}", "0", "0"},
       {"S3 0 l2w1 t-1 d-1 n1 h0 c0", "S2 0 l2w1 t-1 d-1 n-1 h0 c0"}},
  };
  for (const auto& [elements, expected] : rows) EXPECT_EQ(convert(elements).notes, expected) << elements.front();
}

TEST(ChartJsonNotes, SpeedRatioIsKeptOnlyWhenValidAndNotOne) {
  // Zero, negative, non-numeric, infinite and NaN values are dropped, as is 1.00005, read as 1,
  // while 1.001 is kept; 1e400 makes the whole read fail, so that row checks only the failure.
  const std::pair<const char*, std::optional<double>> rows[] = {
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"\"x\"", std::nullopt},
      {"-0.0", std::nullopt},
      {"1e400", std::nullopt},
      {"\"inf\"", std::nullopt},
      {"\"nan\"", std::nullopt},
      {"1.00005", std::nullopt},
      {"\"0.5\"", 0.5},
      {"1.001", 1.001},
      {"2", 2.0},
  };
  for (auto [value, expected] : rows) {
    std::string text = std::string(R"({"NoteList": [{"speedRatio": )") + value + "}]}";
    auto score = read_chart_json(text);
    if (std::string_view(value) == "1e400") {
      EXPECT_FALSE(score);
      continue;
    }
    ASSERT_TRUE(score) << value;
    ASSERT_EQ(score->notes.size(), 1u);
    EXPECT_EQ(speed_ratio(*score, 0), expected) << value;
  }
}

TEST(ChartJsonNotes, TwoPointSlide) {
  Converted converted = convert(slide(1, 0, 480));
  // The start prints as S3 and the end as S2, linked by next index 1, both in head 0's chain on
  // channel 0 and both active.
  EXPECT_EQ(converted.notes, (Lines{"S3 0 l2w2 t-1 d-1 n1 h0 c0", "S2 1/4 l2w2 t-1 d-1 n-1 h0 c0"}));
  EXPECT_EQ(converted.active, (Indices{0, 1}));
}

TEST(ChartJsonNotes, CriticalTapOnAChainPositionLosesCriticality) {
  // Alone, a critical tap is type 2; with id 0 beside a slide it comes out type 1, and the active
  // order puts it, at bar 0, before the slide's end.
  EXPECT_EQ(convert({R"({"id": 9, "laneEnd": 1, "type": 1, "noteBaseType": 1})"}).notes, (Lines{"T2 0 l2w2"}));
  std::vector<std::string> notes = slide(1, 0, 480);
  notes.push_back(R"({"id": 0, "laneEnd": 1, "type": 1, "noteBaseType": 1})");
  Converted converted = convert(notes);
  EXPECT_EQ(converted.notes, (Lines{"S3 0 l2w2 t-1 d-1 n1 h0 c0", "S2 1/4 l2w2 t-1 d-1 n-1 h0 c0", "T1 0 l2w2"}));
  EXPECT_EQ(converted.active, (Indices{0, 2, 1}));
}

TEST(ChartJsonNotes, SlideChannels) {
  std::vector<std::string> notes;
  for (auto [id, a, b] : {std::tuple{10, 0, 960}, {20, 480, 1440}, {30, 960, 1000}, {40, 1001, 1100}})
    for (std::string& note : slide(id, a, b)) notes.push_back(note);
  // Slide 30 starts at tick 960, where slide 10 ends, yet takes channel 2, so a channel ending at
  // that tick is still busy; slide 40 starts after both ends and takes the lowest, 0.
  EXPECT_EQ(channels(convert(notes)), (std::vector<int32_t>{0, 1, 2, 0}));

  // With all 36 channels busy, the one that frees first is taken.
  notes.clear();
  for (int i = 0; i < 37; ++i)
    for (std::string& note : slide(10 * i + 10, i, 2000 - i)) notes.push_back(note);
  std::vector<int32_t> taken = channels(convert(notes));
  ASSERT_EQ(taken.size(), 37u);
  EXPECT_EQ(taken[35], 35);
  EXPECT_EQ(taken[36], 35);
}

TEST(ChartJsonNotes, ChainsFollowNextLinksFromHeads) {
  // A cycle with no head: two one-point chains.
  EXPECT_EQ(convert({R"({"id": 1, "previousConnectionId": 2, "nextConnectionId": 2})",
                     R"({"id": 2, "ticks": 480, "previousConnectionId": 1, "nextConnectionId": 1})"})
                .notes,
            (Lines{"S2 0 l2w1 t-1 d-1 n-1 h0 c0", "S2 1/4 l2w1 t-1 d-1 n-1 h1 c0"}));
  // The same cycle entered from a head stops where it meets a consumed id.
  EXPECT_EQ(convert({R"({"id": 1, "nextConnectionId": 2})",
                     R"({"id": 2, "ticks": 480, "previousConnectionId": 1, "nextConnectionId": 1})"})
                .notes,
            (Lines{"S3 0 l2w1 t-1 d-1 n1 h0 c0", "S2 1/4 l2w1 t-1 d-1 n-1 h0 c0"}));
  // A missing successor ends the chain; the orphan becomes its own chain.
  EXPECT_EQ(
      convert({R"({"id": 1, "nextConnectionId": 7})", R"({"id": 3, "ticks": 10, "previousConnectionId": 2})"}).notes,
      (Lines{"S2 0 l2w1 t-1 d-1 n-1 h0 c0", "S2 1/192 l2w1 t-1 d-1 n-1 h1 c0"}));
}

// In the second case the notes without id sort with tick 200 last, so id 5 links to it at bar
// 200/1920 = 5/48, and the tick-100 note, also id 0, is consumed without a line of its own.
TEST(ChartJsonNotes, NotesWithoutIdShareIdZero) {
  // Every plain note without id counts as consumed once id 0 is in a chain.
  EXPECT_EQ(convert({R"({"nextConnectionId": 0})", R"({"ticks": 100})", R"({"ticks": 200})"}).notes,
            (Lines{"S2 0 l2w1 t-1 d-1 n-1 h0 c0"}));
  // A link to id 0 leads to the last note (in sorted order) without id.
  EXPECT_EQ(convert({R"({"id": 5, "nextConnectionId": 0})", R"({"ticks": 200})", R"({"ticks": 100})"}).notes,
            (Lines{"S3 0 l2w1 t-1 d-1 n1 h0 c0", "S2 5/48 l2w1 t-1 d-1 n-1 h0 c0"}));
}

TEST(ChartJsonNotes, RelayPoints) {
  // Head and end span lanes 5 to 6, so every unmoved point prints as lane 7, width 2.
  const std::string head = R"({"id": 1, "noteBaseType": 2, "laneStart": 5, "laneEnd": 6, "nextConnectionId": 2})";
  const std::string end =
      R"({"id": 4, "noteBaseType": 1, "ticks": 480, "laneStart": 5, "laneEnd": 6, "previousConnectionId": 3})";
  // Relays one tick apart: the earlier is dropped; a hidden relay gets a marker tap.
  EXPECT_EQ(convert(
                {head,
                 R"({"id": 2, "noteBaseType": 5, "ticks": 100, "laneStart": 5, "laneEnd": 6, "nextConnectionId": 3})",
                 R"({"id": 3, "category": 2, "ticks": 101, "laneStart": 5, "laneEnd": 6, "nextConnectionId": 4})", end})
                .notes,
            (Lines{"S1 0 l7w2 t-1 d-1 n1 h0 c0", "S3 101/1920 l7w2 t2 d-1 n3 h0 c0", "T3 101/1920 l7w2",
                   "S2 1/4 l7w2 t-1 d-1 n-1 h0 c0"}));

  // A hidden relay on an occupied spot moves to the nearest free lane, the lower one first.
  auto relay = [&](const std::string& skip) {
    return R"({"id": 2, "noteBaseType": 5, "ticks": 240, "laneStart": 5, "laneEnd": 6, "nextConnectionId": 4)" + skip +
           "}";
  };
  const std::string plain = R"({"id": 9, "ticks": 240, "laneStart": 5, "laneEnd": 6})";
  const std::string end2 =
      R"({"id": 4, "noteBaseType": 1, "ticks": 480, "laneStart": 5, "laneEnd": 6, "previousConnectionId": 2})";
  // The plain tap at tick 240 fills lanes 5 to 6, so the hidden relay moves down one lane to print
  // as lane 6, with its marker tap beside it; isSkip 0 hides the relay just as a missing isSkip
  // does.
  EXPECT_EQ(convert({head, relay(""), end2, plain}).notes,
            (Lines{"S1 0 l7w2 t-1 d-1 n1 h0 c0", "S3 1/8 l6w2 t2 d-1 n3 h0 c0", "T3 1/8 l6w2",
                   "S2 1/4 l7w2 t-1 d-1 n-1 h0 c0", "T1 1/8 l7w2"}));
  EXPECT_EQ(convert({head, relay(R"(, "isSkip": 0)"), end2, plain}).notes[1], "S3 1/8 l6w2 t2 d-1 n3 h0 c0");
  // A shown relay stays and has no marker.
  EXPECT_EQ(convert({head, relay(R"(, "isSkip": false)"), end2, plain}).notes,
            (Lines{"S1 0 l7w2 t-1 d-1 n1 h0 c0", "S3 1/8 l7w2 t-1 d-1 n2 h0 c0", "S2 1/4 l7w2 t-1 d-1 n-1 h0 c0",
                   "T1 1/8 l7w2"}));
  // Taps on every candidate lane: the relay stays where it is.
  std::vector<std::string> crowded = {head, relay(""), end2};
  for (int lane = 0; lane <= 10; ++lane)
    crowded.push_back(R"({"id": )" + std::to_string(100 + lane) + R"(, "ticks": 240, "laneStart": )" +
                      std::to_string(lane) + "}");
  EXPECT_EQ(convert(crowded).notes[1], "S3 1/8 l7w2 t2 d-1 n3 h0 c0");
  // A relay too wide for any lane goes to lane 0 when that is free, without overflow.
  EXPECT_EQ(
      convert(
          {head,
           R"({"id": 2, "noteBaseType": 5, "ticks": 240, "laneStart": 5, "laneEnd": -2147483645, "nextConnectionId": 4})",
           end2, plain})
          .notes[1],
      "S3 1/8 l2w2147483647 t2 d-1 n3 h0 c0");
}

// Flick noteBaseType 3 with direction 2 adds a type 4 directional linked to tap 0, and only the
// directional is active; noteBaseType 4 makes a type 5 tap and a type 1 directional. Category 8
// with noteBaseType 9 stays a single type 8 tap, but category 8 with direction 1 and no base type
// gives a tap and a type 3 directional.
TEST(ChartJsonNotes, FlicksAndTraces) {
  Converted flick = convert({R"({"noteBaseType": 3, "direction": 2})"});
  EXPECT_EQ(flick.notes, (Lines{"T1 0 l2w1", "D4 0 l2w1 t0"}));
  EXPECT_EQ(flick.active, (Indices{1}));

  Converted trace = convert({R"({"noteBaseType": 4})"});
  EXPECT_EQ(trace.notes, (Lines{"T5 0 l2w1", "D1 0 l2w1 t0"}));
  EXPECT_EQ(trace.active, (Indices{1}));

  Converted trace_tap = convert({R"({"category": 8, "noteBaseType": 9, "type": 1})"});
  EXPECT_EQ(trace_tap.notes, (Lines{"T8 0 l2w1"}));
  EXPECT_EQ(trace_tap.active, (Indices{0}));

  Converted trace_flick = convert({R"({"category": 8, "direction": 1})"});
  EXPECT_EQ(trace_flick.notes, (Lines{"T1 0 l2w1", "D3 0 l2w1 t0"}));
}

// The critical flick start links tap index 1 and, through d, the line-type directional at 3 rather
// than the flick at 2; next skips the markers to the end at 4, whose line type 2 adds a type 2
// directional linked as d5.
TEST(ChartJsonNotes, SlidePointMarkers) {
  // A line type adds a directional after the point's own markers.
  EXPECT_EQ(convert(
                {R"({"id": 1, "noteBaseType": 3, "type": 1, "direction": 1, "noteLineType": 1, "nextConnectionId": 2})",
                 R"({"id": 2, "ticks": 480, "noteLineType": 2, "previousConnectionId": 1})"})
                .notes,
            (Lines{"S2 0 l2w1 t1 d3 n4 h0 c0", "T2 0 l2w1", "D3 0 l2w1 t1", "D5 0 l2w1 t1",
                   "S2 1/4 l2w1 t-1 d5 n-1 h0 c0", "D2 1/4 l2w1 t-1"}));
}

TEST(ChartJsonNotes, SpecialSlideStartKeepsItsHiddenCriticalTap) {
  // Both points get type 7 taps; the separate critical tap with noteBaseType 9 is type 8 when the
  // end has category 5 and type 7 when it has category 0.
  auto notes = [](int end_category) {
    return std::vector<std::string>{
        R"({"id": 1, "noteBaseType": 9, "laneStart": 3, "laneEnd": 4, "nextConnectionId": 2})",
        R"({"id": 2, "noteBaseType": 12, "category": )" + std::to_string(end_category) +
            R"(, "ticks": 480, "laneStart": 3, "laneEnd": 4, "previousConnectionId": 1})",
        R"({"id": 3, "noteBaseType": 9, "type": 1, "laneStart": 3, "laneEnd": 4})"};
  };
  EXPECT_EQ(convert(notes(5)).notes, (Lines{"S1 0 l5w2 t1 d-1 n2 h0 c0", "T7 0 l5w2", "S2 1/4 l5w2 t3 d-1 n-1 h0 c0",
                                            "T7 1/4 l5w2", "T8 0 l5w2"}));
  EXPECT_EQ(convert(notes(0)).notes, (Lines{"S1 0 l5w2 t1 d-1 n2 h0 c0", "T7 0 l5w2", "S2 1/4 l5w2 t3 d-1 n-1 h0 c0",
                                            "T7 1/4 l5w2", "T7 0 l5w2"}));
}

TEST(ChartJsonNotes, CriticalGuideAddsActiveTaps) {
  // Both points are critical guides, printed with g and linked to type 8 taps at 1 and 3; two
  // further type 8 taps, at 4 and 5, are the ones made active beside the points.
  Converted converted =
      convert({R"({"id": 1, "noteBaseType": 10, "type": 1, "nextConnectionId": 2})",
               R"({"id": 2, "noteBaseType": 10, "type": 1, "ticks": 480, "previousConnectionId": 1})"});
  EXPECT_EQ(converted.notes, (Lines{"S1 0 l2w1 t1 d-1 n2 h0 c0 g", "T8 0 l2w1", "S2 1/4 l2w1 t3 d-1 n-1 h0 c0 g",
                                    "T8 1/4 l2w1", "T8 0 l2w1", "T8 1/4 l2w1"}));
  EXPECT_EQ(converted.active, (Indices{0, 4, 2, 5}));
}

TEST(ChartJsonNotes, ActiveNotesAreOrderedByBarThenLane) {
  // Active order is bar, then lane: the taps at bar 0 on lanes 3 and 6, then at 1/4 on lane 2 the
  // slide start, index 0, before the tap, index 4, then the slide end at 1/2.
  std::vector<std::string> notes = slide(1, 480, 960);
  notes.push_back(R"({"id": 7, "ticks": 0, "laneStart": 4})");
  notes.push_back(R"({"id": 8, "ticks": 480, "laneStart": 0})");
  notes.push_back(R"({"id": 9, "ticks": 0, "laneStart": 1})");
  Converted converted = convert(notes);
  EXPECT_EQ(converted.notes, (Lines{"S3 1/4 l2w2 t-1 d-1 n1 h0 c0", "S2 1/2 l2w2 t-1 d-1 n-1 h0 c0", "T1 0 l3w1",
                                    "T1 0 l6w1", "T1 1/4 l2w1"}));
  EXPECT_EQ(converted.active, (Indices{2, 3, 0, 4, 1}));
}

}  // namespace
