/*
 * Tests the map from ticks to bars and the conversion of the event list. bars_at writes one note
 * per tick, with laneStart equal to its position, reads the document and returns the bars in input
 * order, and events_of reads a document holding only events. Other tests call build_tick_bar_map
 * and tick_to_bar directly, checking exact Fraction results, saturation at the int64 limits, and
 * FractionError when a bar cannot be held.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "score_json/read_chart_json.hpp"
#include "score_json/tick_bar_map.hpp"

using namespace vorlia;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Score read(const std::string& text) {
  auto score = read_chart_json(text);
  if (!score) {
    ADD_FAILURE() << chart_json_error_text(score.error()) << " for " << text;
    return Score{};
  }
  return std::move(*score);
}

// Bars of notes placed at the given ticks, under the given root prefix and events.
std::vector<Fraction> bars_at(const std::string& root, const std::string& events, std::vector<int64_t> ticks) {
  std::string text = "{" + root + R"("MusicScoreEventDataList": [)" + events + R"(], "NoteList": [)";
  for (size_t i = 0; i < ticks.size(); ++i)
    text += (i ? "," : "") + std::string(R"({"laneStart": )") + std::to_string(i) + R"(, "ticks": )" +
            std::to_string(ticks[i]) + "}";
  Score score = read(text + "]}");
  // Notes come out sorted by ticks; the lane tells which tick each one had.
  std::vector<Fraction> bars(score.notes.size());
  // The reader's lane is laneStart + 2, so lane - 2 gives back each note's input position; bars.at
  // throws on any other lane.
  for (const Note& note : score.notes) bars.at(size_t(note.lane - 2)) = note.bar;
  return bars;
}

std::vector<Event> events_of(const std::string& events) {
  return read(R"({"MusicScoreEventDataList": [)" + events + "]}").events;
}

// With no events a bar is 1920 ticks, and negative ticks give negative bars. Event type 3 sets the
// bar length in beats from its tick on; "3/4" reads as three beats, so 1440-tick bars from 1920
// put 3360 at bar 2, while 1000, before the change, is 1000/1920 = 25/48.
TEST(ChartJsonTickMap, PlacesTicksOnBars) {
  EXPECT_EQ(bars_at("", "", {1920, 960, 0, -960}), (std::vector<Fraction>{{1, 1}, {1, 2}, {0, 1}, {-1, 2}}));
  EXPECT_EQ(bars_at("", R"({"eventType": 3, "ticks": 1920, "changeValue": "3/4"})", {3360, 2640, 1920, 1000}),
            (std::vector<Fraction>{{2, 1}, {3, 2}, {1, 1}, {25, 48}}));
  EXPECT_EQ(bars_at("", R"({"eventType": 3, "ticks": 0, "changeValue": 3})", {1440, 720}),
            (std::vector<Fraction>{{1, 1}, {1, 2}}));
  // A zero-beat bar is one tick long.
  EXPECT_EQ(bars_at("", R"({"eventType": 3, "ticks": 1920, "changeValue": 0})", {1925}),
            (std::vector<Fraction>{{6, 1}}));
  // A negative bar-length event is not in the map.
  EXPECT_EQ(bars_at("", R"({"eventType": 3, "ticks": -100, "changeValue": 3})", {1920}),
            (std::vector<Fraction>{{1, 1}}));
  // Two changes at one tick: the greater id shapes the map.
  EXPECT_EQ(bars_at("",
                    R"({"eventType": 3, "ticks": 0, "id": 2, "changeValue": 3},
                       {"eventType": 3, "ticks": 0, "id": 1, "changeValue": 2})",
                    {1440}),
            (std::vector<Fraction>{{1, 1}}));
  // With one tick per beat a bar is 4 ticks until tick 4, so -3 is bar -3/4; the quarter-beat bar
  // after it counts as one tick, so 7 is bar 1 + 3 = 4.
  EXPECT_EQ(bars_at(R"("ticksPerBeat": 1, )", R"({"eventType": 3, "ticks": 4, "changeValue": 0.25})", {-3, 4, 7}),
            (std::vector<Fraction>{{-3, 4}, {1, 1}, {4, 1}}));
}

TEST(ChartJsonTickMap, ExtremeTicksAndTicksPerBeatStayDefined) {
  // kMin / 1920 reduces to (kMin / 128) / 15 because kMin is divisible by 128.
  EXPECT_EQ(bars_at("", "", {kMax, kMin}), (std::vector<Fraction>{{kMax, 1920}, {kMin / 128, 15}}));
  // 4 × ticksPerBeat saturates instead of wrapping.
  for (const char* huge : {R"("inf")", "2305843009213693952", "9223372036854775807", "1e300"}) {
    std::string root = std::string(R"("ticksPerBeat": )") + huge + ", ";
    // Each value saturates the bar at kMax ticks, so kMax is bar 1 and tick 1 is 1/kMax; with a
    // 4-beat change at tick 5 that change sits at bar 5/kMax, and kMax still lands on bar 1.
    EXPECT_EQ(bars_at(root, "", {kMax, 1}), (std::vector<Fraction>{{1, 1}, {1, kMax}})) << huge;
    EXPECT_EQ(bars_at(root, R"({"eventType": 3, "ticks": 5, "changeValue": 4})", {kMax}),
              (std::vector<Fraction>{{1, 1}}))
        << huge;
  }
  // One tick per beat with a one-beat change at kMax - 1: tick kMax is one one-tick bar past the
  // second segment's start, and kMin, under 4-tick bars, is bar kMin / 4.
  TickBarMap map = build_tick_bar_map(1, {{kMax - 1, 1.0}});
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(tick_to_bar(map, kMax), (map[1].bar + Fraction{1, 1}));
  EXPECT_EQ(tick_to_bar(map, kMin), (Fraction{kMin / 4, 1}));
}

TEST(ChartJsonTickMap, BarsBeyondTheFractionRangeThrowFractionError) {
  // Bar (2^62 + 1)/12 followed by 7-tick bars: the note's bar needs more than 64 bits.
  TickBarMap map = build_tick_bar_map(3, {{4611686018427387905, 7.0 / 3.0}});
  ASSERT_EQ(map.size(), 2u);
  // 7/3 beats at 3 ticks per beat make 7-tick bars.
  EXPECT_EQ(map[1].ticks_per_bar, 7);
  EXPECT_THROW(tick_to_bar(map, kMax), FractionError);
}

// Every tick's bar is its segment's bar plus the ticks since its start in
// bars, on segments starting on whole bars and part-way through a bar alike.
TEST(ChartJsonTickMap, BarsAreExactSums) {
  std::vector<TickBarMap> maps = {build_tick_bar_map(480, {}), build_tick_bar_map(480, {{1920, 3.0}, {2880, 2.5}}),
                                  build_tick_bar_map(3, {{5, 7.0 / 3.0}}), build_tick_bar_map(1, {{kMax - 1, 1.0}})};
  // Both int64 limits, ticks around zero and every seventh tick up to 5999 reach each segment of
  // the maps.
  std::vector<int64_t> ticks = {kMin, -1921, -1, kMax - 1, kMax};
  for (int64_t tick = 0; tick < 6000; tick += 7) ticks.push_back(tick);
  for (const TickBarMap& map : maps) {
    for (int64_t tick : ticks) {
      // The reference picks the last segment starting at or before the tick, or the first segment
      // for ticks before every start, and adds the ticks since its start as a fraction of a bar;
      // when that sum throws, tick_to_bar must throw too.
      const TickBarSegment* segment = &map.front();
      for (const TickBarSegment& later : map)
        if (later.start_tick <= tick) segment = &later;
      auto since = new_fraction(tick - segment->start_tick, segment->ticks_per_bar);
      ASSERT_TRUE(since);
      Fraction expected;
      try {
        expected = segment->bar + *since;
      } catch (const FractionError&) {
        EXPECT_THROW(tick_to_bar(map, tick), FractionError) << tick;
        continue;
      }
      EXPECT_EQ(tick_to_bar(map, tick), expected) << tick << " from " << segment->start_tick;
    }
  }
}

// Two tempos at tick 0 keep the later, 180; types 0 and 1 at one tick merge into one event, while
// type 2, a missing eventType and a non-object add none. A missing tempo gives 120 and an
// unreadable speed 1.0. After "6/8" at tick 3840 (bar 2) bars are 1440 ticks, so 5280 is bar 3 and
// 6720 bar 4, and tempo 0.1 becomes exactly 1/10.
TEST(ChartJsonEvents, ConvertsAndMergesByBar) {
  std::vector<Event> events = events_of(R"(
      {"eventType": 0, "ticks": 0, "changeValue": 150},
      {"eventType": 0, "ticks": 0, "changeValue": 180},
      {"eventType": 1, "ticks": 0, "changeValue": "0.5"},
      {"eventType": 2, "ticks": 0, "changeValue": 1},
      {"ticks": 0, "changeValue": 1},
      "not an object",
      {"eventType": 0, "ticks": 1920},
      {"eventType": 1, "ticks": 960, "changeValue": "x"},
      {"eventType": 3, "ticks": 3840, "changeValue": "6/8"},
      {"eventType": 1, "ticks": 5280, "changeValue": -2},
      {"eventType": 0, "ticks": 6720, "changeValue": 0.1})");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].bar, (Fraction{0, 1}));
  EXPECT_EQ(events[0].bpm, (Fraction{180, 1}));
  EXPECT_EQ(detail_of(events[0]).speed, 0.5);
  EXPECT_FALSE(detail_of(events[0]).bar_length);
  EXPECT_EQ(events[1].bar, (Fraction{1, 2}));
  EXPECT_EQ(detail_of(events[1]).speed, 1.0);
  EXPECT_EQ(events[2].bar, (Fraction{1, 1}));
  EXPECT_EQ(events[2].bpm, (Fraction{120, 1}));
  EXPECT_EQ(events[3].bar, (Fraction{2, 1}));
  EXPECT_EQ(detail_of(events[3]).bar_length, (Fraction{3, 1}));
  EXPECT_EQ(events[4].bar, (Fraction{3, 1}));
  EXPECT_EQ(detail_of(events[4]).speed, -2.0);
  EXPECT_EQ(events[5].bar, (Fraction{4, 1}));
  EXPECT_EQ(events[5].bpm, (Fraction{1, 10}));
  for (const Event& event : events) {
    const EventDetail& detail = detail_of(event);
    EXPECT_FALSE(detail.sentence_length || detail.section || detail.text);
  }
}

TEST(ChartJsonEvents, BarLengthEdgeCases) {
  // The event keeps zero beats and a negative tick, at -100/1920 = -5/96, though the map treats
  // the first as one tick and leaves out the second; "3/0" gives the default 4.
  std::vector<Event> zero = events_of(R"({"eventType": 3, "ticks": 0, "changeValue": 0})");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(detail_of(zero[0]).bar_length, (Fraction{0, 1}));

  std::vector<Event> negative = events_of(R"({"eventType": 3, "ticks": -100, "changeValue": 3})");
  ASSERT_EQ(negative.size(), 1u);
  EXPECT_EQ(negative[0].bar, (Fraction{-5, 96}));
  EXPECT_EQ(detail_of(negative[0]).bar_length, (Fraction{3, 1}));

  std::vector<Event> slash_zero = events_of(R"({"eventType": 3, "ticks": 0, "changeValue": "3/0"})");
  EXPECT_EQ(detail_of(slash_zero.at(0)).bar_length, (Fraction{4, 1}));

  // The map follows the greater id, the event the later document entry.
  std::vector<Event> same_tick = events_of(R"({"eventType": 3, "ticks": 0, "id": 2, "changeValue": 3},
                                              {"eventType": 3, "ticks": 0, "id": 1, "changeValue": 2})");
  ASSERT_EQ(same_tick.size(), 1u);
  EXPECT_EQ(detail_of(same_tick[0]).bar_length, (Fraction{2, 1}));
}

// The speed listed first at tick 1920 still merges into the tempo event there, leaving two events.
TEST(ChartJsonEvents, EventsAreSortedByTicksThenType) {
  std::vector<Event> events = events_of(R"(
      {"eventType": 1, "ticks": 1920, "changeValue": 2},
      {"eventType": 0, "ticks": 1920, "changeValue": 90},
      {"eventType": 0, "ticks": 0, "changeValue": 60})");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bpm, (Fraction{60, 1}));
  EXPECT_EQ(events[1].bpm, (Fraction{90, 1}));
  EXPECT_EQ(detail_of(events[1]).speed, 2.0);
}

}  // namespace
