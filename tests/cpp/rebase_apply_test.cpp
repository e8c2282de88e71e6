/*
 * Tests apply_rebase, which turns a Score and a Rebase into a new score. The Rebase is read from
 * JSON and holds an offset in seconds, tempo and bar-length events, and meta. Notes are moved onto
 * the rebase's tempo map while keeping their times in seconds less the offset. The source's tempo
 * events are dropped, and its other event details are carried. The helpers read rebases and list
 * the bars of active notes. The round-trip checks compare each carried note's source time with its
 * time in the result, on a generated chart and on the shared chart files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "rebase/apply_rebase.hpp"
#include "rebase/read_rebase.hpp"
#include "score/timeline.hpp"
#include "score_json/read_chart_json.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// A rebase that fails to read marks the test failed and gives an empty Rebase, so the test still
// runs to its checks.
Rebase rebase_of(std::string_view text) {
  auto rebase = read_rebase(text);
  EXPECT_TRUE(rebase) << text;
  return rebase ? std::move(*rebase) : Rebase{};
}

// Bars in active_notes order, which the cases below show sorted by time.
std::vector<Fraction> active_bars(const Score& score) {
  std::vector<Fraction> bars;
  for (uint32_t index : score.active_notes) bars.push_back(score.notes[index].bar);
  return bars;
}

// Notes at bars 1/2 and 1 under 60 bpm land at bars 1 and 2, and the source tempo event is not
// carried.
TEST(RebaseApply, EmptyRebaseKeepsTimesUnderTheDefaultTempo) {
  Score source = tap_score({{1, 2}, {1, 1}}, {tempo({0, 1}, {60, 1})});
  Score result = apply_rebase(rebase_of("{}"), source);
  EXPECT_EQ(active_bars(result), (std::vector<Fraction>{{1, 1}, {2, 1}}));
  EXPECT_TRUE(result.events.empty());
}

// At 60 bpm bars 4 and 1 halve to 2 and 1/2. An offset of 1 s moves each note half a bar earlier:
// bar 1 goes to 1/2 and bar 4 to 7/2.
TEST(RebaseApply, NewTempoAndOffsetMoveNotes) {
  Score source = tap_score({{4, 1}, {1, 1}});
  EXPECT_EQ(active_bars(apply_rebase(rebase_of(R"({"events": [{"bar": 0, "bpm": 60}]})"), source)),
            (std::vector<Fraction>{{1, 2}, {2, 1}}));
  EXPECT_EQ(active_bars(apply_rebase(rebase_of(R"({"offset": 1.0})"), source)),
            (std::vector<Fraction>{{1, 2}, {7, 2}}));
  // Re-timing walks the rebase's events in document order, sorted or not.
  Score unsorted = apply_rebase(rebase_of(R"({"events": [{"bar": 4, "bpm": 60}, {"bar": 0, "bpm": 120}]})"), source);
  EXPECT_EQ(active_bars(unsorted), (std::vector<Fraction>{{9, 1}, {12, 1}}));
  // Re-timing uses document order, yet the result's events start at bar 0.
  EXPECT_EQ(unsorted.events.front().bar, (Fraction{0, 1}));
}

// The source is taken by reference and must come back untouched; its set title also wins over the
// rebase's meta.
TEST(RebaseApply, SourceKeepsItsContents) {
  Score source = tap_score({{1, 1}}, {tempo({0, 1}, {90, 1})});
  source.meta.title = "kept";
  std::vector<Note> notes = source.notes;
  std::vector<Event> events = source.events;
  Score result = apply_rebase(rebase_of(R"({"events": [{"bar": 0, "bpm": 60}], "meta": {"title": "new"}})"), source);
  EXPECT_EQ(source.events, events);
  EXPECT_EQ(source.notes.size(), notes.size());
  EXPECT_EQ(source.notes[0].bar, notes[0].bar);
  EXPECT_EQ(source.meta.title, "kept");
  EXPECT_EQ(result.meta.title, "kept");
}

// Title and basebpm fill an untitled score, but an existing title stays.
TEST(RebaseApply, MetaFillsOnlyUnsetFields) {
  Rebase rebase = rebase_of(R"({"meta": {"title": "X", "basebpm": 150}})");
  Score untitled = tap_score({});
  Score filled = apply_rebase(rebase, untitled);
  EXPECT_EQ(filled.meta.title, "X");
  EXPECT_EQ(filled.meta.basebpm, 150.0);
  Score titled = tap_score({});
  titled.meta.title = "Y";
  EXPECT_EQ(apply_rebase(rebase, titled).meta.title, "Y");
}

// The first event keeps only its speed, and the tempo-and-section event is dropped whole. The
// bar-4 event loses its bar length but keeps speed, text and sentence length.
TEST(RebaseApply, CarriedEventsKeepSpeedAndTextButNotTempo) {
  Event first = tempo({0, 1}, {120, 1});
  own_detail(first).speed = 1.5;
  Event second;
  second.bar = {4, 1};
  own_detail(second).bar_length = Fraction{3, 1};
  own_detail(second).speed = 2.0;
  own_detail(second).text = "SKILL";
  own_detail(second).sentence_length = 2;
  Event dropped = tempo({2, 1}, {60, 1});
  own_detail(dropped).section = "A";
  Score source = tap_score({{6, 1}}, {first, dropped, second});
  // Source times: bar 2 at 4 s, bar 4 at 12 s, bar 6 at 18 s (3-beat bars at 60).
  Score result = apply_rebase(rebase_of(R"({"events": [{"bar": 0, "bpm": 60}, {"bar": 2, "bpm": 120}]})"), source);

  ASSERT_EQ(result.events.size(), 4u);
  EXPECT_EQ(result.events[0], tempo({0, 1}, {60, 1}));
  Event carried_first;
  own_detail(carried_first).speed = 1.5;
  EXPECT_EQ(result.events[1], carried_first);
  EXPECT_EQ(result.events[2], tempo({2, 1}, {120, 1}));
  Event carried_second;
  carried_second.bar = {4, 1};
  own_detail(carried_second).speed = 2.0;
  own_detail(carried_second).text = "SKILL";
  own_detail(carried_second).sentence_length = 2;
  EXPECT_EQ(result.events[3], carried_second);
  // 18 s in the result: bars 0 to 2 at 60 bpm take 8 s, and at 120 bpm the remaining 10 s span 5
  // bars, giving bar 7 with the default bar length.
  EXPECT_EQ(active_bars(result), (std::vector<Fraction>{{7, 1}}));
  TimeCaches caches;
  EXPECT_EQ(get_time(result, caches, {7, 1}), (Fraction{18, 1}));
}

// The critical tap is absorbed into the slide start, and the end is linked to the start. At 240
// bpm the end, 2 s into the source, lands on bar 2.
TEST(RebaseApply, SlideRebuiltWithItsAbsorbedCriticalTap) {
  Score source;
  Note start;
  start.kind = NoteKind::slide;
  start.lane = 4;
  start.width = 2;
  start.type = 1;
  Note critical;
  critical.lane = 4;
  critical.width = 2;
  critical.type = 2;
  Note end = start;
  end.bar = {1, 1};
  end.type = 2;
  Note marker;  // neither active nor linked: not carried
  marker.bar = {1, 2};
  marker.lane = 4;
  marker.width = 2;
  marker.type = 3;
  source.notes = {start, critical, end};
  link_notes(source);
  source.notes.push_back(marker);
  normalize_events(source);
  ASSERT_EQ(source.active_notes.size(), 2u);

  Score result = apply_rebase(rebase_of(R"({"events": [{"bar": 0, "bpm": 240}]})"), source);
  ASSERT_EQ(result.notes.size(), 3u);
  ASSERT_EQ(result.active_notes, (std::vector<uint32_t>{0, 2}));
  const Note& point = result.notes[0];
  EXPECT_EQ(point.kind, NoteKind::slide);
  EXPECT_EQ(point.bar, (Fraction{0, 1}));
  ASSERT_EQ(links_of(result, 0).tap, 1);
  EXPECT_EQ(result.notes[1].type, 2);
  EXPECT_EQ(links_of(result, 0).next, 2);
  EXPECT_EQ(result.notes[2].kind, NoteKind::slide);
  EXPECT_EQ(result.notes[2].bar, (Fraction{2, 1}));
  EXPECT_EQ(links_of(result, 2).head, 0);
}

// At the default tempo 1e12 s is 5e11 bars, so bar 1 goes to 1 − 5e11 and bar 5/4 to (5 − 2e12)/4.
TEST(RebaseApply, LargeOffsetsThatFitStillMoveEveryNote) {
  Score source = tap_score({{1, 1}, {5, 4}, {2, 1}});
  EXPECT_EQ(active_bars(apply_rebase(rebase_of(R"({"offset": 1e12})"), source)),
            (std::vector<Fraction>{{-499'999'999'999, 1}, {-1'999'999'999'995, 4}, {-499'999'999'998, 1}}));
  // Past 2^63 seconds the bar still fits (half a bar a second); the note
  // times are lost to the double's precision, not to a clamp.
  Score single = tap_score({{1, 1}});
  // 7.5e18 is below the int64 limit of about 9.22e18, so it fits; the + 1 is lost in the double.
  EXPECT_EQ(active_bars(apply_rebase(rebase_of(R"({"offset": 1.5e19})"), single)),
            (std::vector<Fraction>{{-7'500'000'000'000'000'000, 1}}));
}

// One far offset per test case; the name labels the instantiation.
struct FarOffsetCase {
  const char* name;
  double offset;
};

class RebaseApplyFarOffset : public testing::TestWithParam<FarOffsetCase> {};

// A clamped bar would put every note on one bar, where linking merges them.
TEST_P(RebaseApplyFarOffset, ThrowsInsteadOfClampingNotesAndEvents) {
  // An offset alone, so only the shift of the notes and events can overflow.
  Rebase rebase;
  rebase.offset = GetParam().offset;
  Score notes = tap_score({{1, 1}, {2, 1}, {3, 1}});
  Score labels = tap_score({}, {text({1, 1}, "SKILL"), speed({2, 1}, 2.0)});
  // Notes and carried text or speed events must each throw an overflow.
  for (Score* source : {&notes, &labels}) {
    try {
      (void)apply_rebase(rebase, *source);
      ADD_FAILURE() << "no error";
    } catch (const FractionError& error) {
      EXPECT_EQ(error.fault(), FractionFault::overflow);
    }
  }
}

// 2e19 s is 1e19 bars, just past int64; infinities and NaN must fail in the same way.
INSTANTIATE_TEST_SUITE_P(Cases, RebaseApplyFarOffset,
                         testing::Values(FarOffsetCase{"Huge", 1e308}, FarOffsetCase{"HugeNegative", -1e308},
                                         FarOffsetCase{"BarJustTooFar", 2e19},
                                         FarOffsetCase{"BarJustTooFarAhead", -2e19},
                                         FarOffsetCase{"Infinite", std::numeric_limits<double>::infinity()},
                                         FarOffsetCase{"NegativeInfinite", -std::numeric_limits<double>::infinity()},
                                         FarOffsetCase{"NaN", std::numeric_limits<double>::quiet_NaN()}),
                         [](const testing::TestParamInfo<FarOffsetCase>& row) { return std::string(row.param.name); });

// Lane, width, type and time in seconds of every active note and the notes
// it links to.
using Timed = std::tuple<int32_t, int32_t, int32_t, double>;

// Collects each active note, its tap, its directional note and that directional note's own tap,
// with the offset taken from each time. The sort lets the result be compared regardless of the
// note order apply_rebase chooses.
std::vector<Timed> carried_times(const Score& source, double offset) {
  TimeCaches caches;
  std::vector<Timed> timed;
  auto add = [&](int64_t index) {
    const Note& note = source.notes.at(size_t(index));
    const double seconds = fraction_to_double(get_time(source, caches, note.bar)) - offset;
    timed.emplace_back(note.lane, note.width, note.type, seconds);
  };
  for (uint32_t index : source.active_notes) {
    add(int64_t(index));
    const Note& note = source.notes[index];
    const NoteLinks& links = links_of(source, note);
    if (note.kind == NoteKind::slide) {
      if (links.tap != kNoNote) add(links.tap);
      if (links.directional != kNoNote) {
        add(links.directional);
        int32_t tap = links_of(source, size_t(links.directional)).tap;
        // A tap shared by the slide and its directional note is counted once.
        if (tap != kNoNote && tap != links.tap) add(tap);
      }
    } else if (note.kind == NoteKind::directional) {
      if (links.tap != kNoNote) add(links.tap);
    }
  }
  std::ranges::sort(timed);
  return timed;
}

// Every note of the result, with no offset, for comparison with carried_times.
std::vector<Timed> all_times(const Score& score) {
  TimeCaches caches;
  std::vector<Timed> timed;
  for (const Note& base : score.notes)
    timed.emplace_back(base.lane, base.width, base.type, fraction_to_double(get_time(score, caches, base.bar)));
  std::ranges::sort(timed);
  return timed;
}

// A negative offset keeps every time after the rebase's first event: before
// it, a carried event would be timed from bar 0 at the default tempo.
constexpr const char* kRoundTripRebase = R"({"offset": -0.37, "events": [
    {"bar": 0, "bpm": 128}, {"bar": 3, "barLength": 3}, {"bar": 5.5, "bpm": 90.5},
    {"bar": 9, "bpm": 210, "sentenceLength": 2, "section": "B"}, {"bar": 14, "barLength": 5, "bpm": 77}]})";

// Times must match within 1e-5 s. Any result event with a bpm or bar length must equal one of the
// rebase's events, so none of the source's tempo or bar-length changes survive.
void expect_round_trip(Score& source) {
  Rebase rebase = rebase_of(kRoundTripRebase);
  Score result = apply_rebase(rebase, source);
  std::vector<Timed> expected = carried_times(source, rebase.offset);
  std::vector<Timed> actual = all_times(result);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    auto [lane, width, type, seconds] = expected[i];
    EXPECT_EQ(std::get<0>(actual[i]), lane);
    EXPECT_EQ(std::get<1>(actual[i]), width);
    EXPECT_EQ(std::get<2>(actual[i]), type);
    EXPECT_NEAR(std::get<3>(actual[i]), seconds, 1e-5) << "note " << i;
  }
  for (const Event& event : result.events) {
    if (!event.bpm && !detail_of(event).bar_length) continue;
    EXPECT_TRUE(std::ranges::any_of(rebase.events, [&](const Event& own) { return own == event; }));
  }
}

// A chart in the shape of the real ones: tempo, speed and bar-length
// changes; taps, criticals, flicks, traces, slides with relays, guides.
std::string real_looking_chart() {
  // Events and notes are placed by ticks; the numeric event types and note base types are used as
  // given.
  std::string text = R"({"MusicScoreEventDataList": [
      {"id": 1, "eventType": 0, "ticks": 0, "changeValue": 150.0},
      {"id": 2, "eventType": 1, "ticks": 0, "changeValue": 1.0},
      {"id": 3, "eventType": 3, "ticks": 3840, "changeValue": "3/4"},
      {"id": 4, "eventType": 0, "ticks": 7680, "changeValue": 180.5},
      {"id": 5, "eventType": 1, "ticks": 9000, "changeValue": 0.5},
      {"id": 6, "eventType": 0, "ticks": 15360, "changeValue": 95.0},
      {"id": 7, "eventType": 3, "ticks": 20000, "changeValue": 4}], "NoteList": [)";
  // Note ids start at 100, and a comma goes before every note after the first.
  int id = 100;
  auto note = [&](int ticks, int lane, int base, std::string extra) {
    if (id > 100) text += ",";
    text += "{\"id\": " + std::to_string(id++) + ", \"ticks\": " + std::to_string(ticks) +
            ", \"laneStart\": " + std::to_string(lane) + ", \"laneEnd\": " + std::to_string(lane + 1) +
            ", \"noteBaseType\": " + std::to_string(base) + extra + "}";
  };
  // Sixty groups cycle through six shapes, spaced 240 ticks apart and skewed by 0, 37 or 74 ticks.
  for (int i = 0; i < 60; ++i) {
    int ticks = 240 * i + (i % 3) * 37;
    switch (i % 6) {
      case 0:
        note(ticks, i % 10, 1, "");
        break;
      case 1:
        note(ticks, i % 10, 1, ", \"type\": 1");
        break;
      case 2:
        note(ticks, i % 10, 3, ", \"direction\": " + std::to_string(i % 3));
        break;
      case 3:
        note(ticks, i % 10, 4, ", \"type\": " + std::to_string(i % 2));
        break;
      // Four notes chained by next and previous ids, starting from the id the first of them will
      // get.
      case 4: {
        int first = id;
        note(ticks, 2, 2, ", \"type\": 1, \"nextConnectionId\": " + std::to_string(first + 1));
        note(ticks + 100, 3, 5,
             ", \"previousConnectionId\": " + std::to_string(first) +
                 ", \"nextConnectionId\": " + std::to_string(first + 2));
        note(ticks + 200, 4, 5,
             ", \"isSkip\": false, \"noteLineType\": 1, \"previousConnectionId\": " + std::to_string(first + 1) +
                 ", \"nextConnectionId\": " + std::to_string(first + 3));
        note(ticks + 400, 5, 3, ", \"direction\": 1, \"previousConnectionId\": " + std::to_string(first + 2));
        break;
      }
      // Two notes linked by next and previous ids, 480 ticks apart.
      default: {
        int first = id;
        note(ticks, 6, 10, ", \"type\": 1, \"category\": 9, \"nextConnectionId\": " + std::to_string(first + 1));
        note(ticks + 480, 7, 13, ", \"type\": 1, \"previousConnectionId\": " + std::to_string(first));
        break;
      }
    }
  }
  return text + "]}";
}

TEST(RebaseApply, RoundTripKeepsEveryNoteTime) {
  auto source = read_chart_json(real_looking_chart());
  ASSERT_TRUE(source);
  // More than 50 active notes, so the round trip covers many groups.
  ASSERT_GT(source->active_notes.size(), 50u);
  expect_round_trip(*source);
}

TEST(RebaseApply, RoundTripOnSharedCharts) {
  // The folder four directories above this source file; the test is skipped when it is missing,
  // and only .json files are read.
  auto folder = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" /
                "charts" / "json";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "shared charts not present";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto source = read_chart_json(text);
    ASSERT_TRUE(source);
    expect_round_trip(*source);
  }
}

}  // namespace
