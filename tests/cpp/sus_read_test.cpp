/*
 * Checks read_sus, which turns SUS chart text into a Score holding metadata, notes with link
 * records, the indices of active notes and a bar-ordered event list. Most tests feed short
 * hand-written text and compare the result against values built with the test_values helpers, then
 * read timing back through get_time or time_seconds. The rows cover header and definition order,
 * ticks-per-beat requests, marker folding, line endings, malformed bytes and concurrent reads. The
 * last test reads every .sus file in a shared chart folder, checks structural rules on each Score
 * and reads it twice to show the result is stable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <format>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "score/read_sus.hpp"
#include "score/score_events.hpp"
#include "score/timeline.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

// Each numbered line holds pairs of digits spread evenly over its measure. Here "#00012: 1300" is
// one tap at bar 0, lane 2, type 1, width 3, and the pair "00" is empty. The two "32a" lines are a
// slide start at measure 0 and its end at measure 1, and their channel letter a reads as 10.
TEST(SusRead, WorkedExample) {
  Score score =
      read_sus("#TITLE Demo\n#BPM01: 120\n#00002: 4\n#00008: 01\n#00012: 1300\n#00032a: 1300\n#00132a: 2300\n");
  EXPECT_EQ(score.meta.title, "Demo");
  EXPECT_EQ(all_events(score), (std::vector<Event>{length(frac(0), frac(4)), tempo(frac(0), frac(120))}));
  ASSERT_EQ(score.notes.size(), 3u);

  const Note& tap = score.notes[0];
  EXPECT_EQ(tap.kind, NoteKind::tap);
  EXPECT_EQ(tap.bar, frac(0));
  EXPECT_EQ(tap.lane, 2);
  EXPECT_EQ(tap.width, 3);
  EXPECT_EQ(tap.type, 1);

  const Note& start = score.notes[1];
  EXPECT_EQ(start.kind, NoteKind::slide);
  EXPECT_EQ(start.bar, frac(0));
  EXPECT_EQ(start.lane, 2);
  EXPECT_EQ(start.width, 3);
  EXPECT_EQ(start.type, 1);
  EXPECT_EQ(start.channel, 10);
  EXPECT_FALSE(start.guide);
  // The slide start links the tap found at its bar, lane and width (note 0), links its next point
  // (note 2), and names itself as head.
  EXPECT_EQ(links_of(score, 1), (NoteLinks{.tap = 0, .directional = kNoNote, .next = 2, .head = 1}));

  const Note& end = score.notes[2];
  EXPECT_EQ(end.kind, NoteKind::slide);
  EXPECT_EQ(end.bar, frac(1));
  EXPECT_EQ(end.lane, 2);
  EXPECT_EQ(end.width, 3);
  EXPECT_EQ(end.type, 2);
  EXPECT_EQ(end.channel, 10);
  EXPECT_EQ(links_of(score, 2), (NoteLinks{.tap = kNoNote, .directional = kNoNote, .next = kNoNote, .head = 1}));

  // Only the two slide points are active; the tap beneath the start is not listed on its own.
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{1, 2}));
  TimeCaches caches;
  // One 4-beat bar at 120 beats per minute takes 4 × 60 / 120 = 2 seconds.
  EXPECT_EQ(get_time(score, caches, frac(1)), frac(2));
}

// One row of the parameterised table: name becomes the test name, text is read, and events is the
// exact list all_events must give.
struct EventsCase {
  const char* name;
  std::string_view text;
  std::vector<Event> events;
};

class SusReadEvents : public testing::TestWithParam<EventsCase> {};

TEST_P(SusReadEvents, GivesTheEvents) { EXPECT_EQ(all_events(read_sus(GetParam().text)), GetParam().events); }

// A #BPM reference before its definition gives nothing, a redefinition applies only to later
// references, and a 1/0 value does not replace an earlier one. Tick 240 of measure 1 lands at bar
// 9/8 by default, and at 17/16 only when the ticks_per_beat 960 request comes before the table; a
// request of 0 drops the points. Events come out sorted by bar with exact repeats dropped, and
// markers follow the other events of their bar. A marker equal to the one just before it is
// dropped unless another kind stands between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SusReadEvents,
    testing::Values(
        EventsCase{"Empty", "", {}},
        EventsCase{"TypicalHeadInFileOrder",
                   "#BPM01: 120\n#00008: 01\n#00002: 4",
                   {tempo(frac(0), frac(120)), length(frac(0), frac(4))}},
        EventsCase{"ReferenceBeforeDefinitionIsLost", "#00008: 01\n#BPM01: 120\n", {}},
        EventsCase{"RedefinitionAppliesToLaterReferences",
                   "#BPM01: 120\n#00008: 01\n#BPM01: 150\n#00108: 01\n",
                   {tempo(frac(0), frac(120)), tempo(frac(1), frac(150))}},
        EventsCase{"ZeroDenominatorTempoIsNotDefined",
                   "#BPM01: 120\n#BPM01: 1/0\n#00008: 01\n",
                   {tempo(frac(0), frac(120))}},
        EventsCase{"SpeedTableDefaultTicks",
                   "#TIL00: \"0'0:1.0, 1'240:2.0\"",
                   {speed(frac(0), 1.0), speed(frac(9, 8), 2.0)}},
        EventsCase{"TicksPerBeatAfterTable",
                   "#TIL00: \"0'0:1.0, 1'240:2.0\"\n#REQUEST \"ticks_per_beat 960\"",
                   {speed(frac(0), 1.0), speed(frac(9, 8), 2.0)}},
        EventsCase{"TicksPerBeatBeforeTable",
                   "#REQUEST \"ticks_per_beat 960\"\n#TIL00: \"0'0:1.0, 1'240:2.0\"",
                   {speed(frac(0), 1.0), speed(frac(17, 16), 2.0)}},
        EventsCase{"ZeroTicksPerBeatSkipsPoints",
                   "#REQUEST \"ticks_per_beat 0\"\n#TIL00: \"0'0:1.0, 1'240:2.0\"\n#00002: 3",
                   {length(frac(0), frac(3))}},
        EventsCase{"EveryTableCountsAndHiSpeedIsIgnored",
                   "#HISPEED 01\n#TIL00: \"0'0:2\"\n#NOSPEED x\n#TIL01: \"1'0:3\"\n",
                   {speed(frac(0), 2.0), speed(frac(1), 3.0)}},
        EventsCase{"SortedAndRepeatsDropped",
                   "#00202: 3\n#00002: 4\n#00202: 3\n#00202: 3\n",
                   {length(frac(0), frac(4)), length(frac(2), frac(3))}},
        EventsCase{"SkillMarker", "#00010: 10", {text(frac(0), "SKILL")}},
        EventsCase{"MarkerGivenAgainOnLaterLinesIsOne",
                   "#00010: 10\n#00010: 1010\n#00010: 10\n",
                   {text(frac(0), "SKILL"), text(frac(1, 2), "SKILL")}},
        EventsCase{"MarkerGivenAgainInOtherMeasures",
                   "#00010: 10\n#00110: 10\n#00010: 10\n#00110: 1000\n",
                   {text(frac(0), "SKILL"), text(frac(1), "SKILL")}},
        EventsCase{"MarkerOfAnotherKindBetweenRepeatsKeepsThemAll",
                   "#00010: 10\n#0001f: 10\n#00010: 10\n",
                   {text(frac(0), "SKILL"), text(frac(0), "FEVER CHANCE!"), text(frac(0), "SKILL")}},
        EventsCase{"FeverKindByType",
                   "#00011: 10\n#0001z: 20\n#00011: 30\n#0001e: 10\n",
                   {text(frac(0), "FEVER CHANCE!"), text(frac(0), "SUPER FEVER!!"), text(frac(0), "FEVER CHANCE!")}},
        EventsCase{"MarkerFromEveryKindOfNoteLine",
                   "#00010: 10\n#00050: 10\n#000301: 10\n#000901: 10\n#0001f: 0010\n",
                   {text(frac(0), "SKILL"), text(frac(1, 2), "FEVER CHANCE!")}},
        EventsCase{"MarkersFollowTheOtherEventsOfTheirBar",
                   "#BPM01: 120\n#00010: 10\n#00002: 3\n#00008: 01\n#00010: 10\n",
                   {length(frac(0), frac(3)), tempo(frac(0), frac(120)), text(frac(0), "SKILL")}},
        EventsCase{"LargestSpeedPointBars",
                   "#TIL00: \"2147483647'2147483647:2\"\n"
                   "#REQUEST \"ticks_per_beat 2147483647\"\n#TIL00: \"2147483647'2147483647:3, 2147483647'1:4\"\n",
                   // The point at tick 1 of 4 * 2147483647 has no 64-bit bar and is left out.
                   {speed(frac(2147483647LL * 4 + 1, 4), 3.0),
                    speed(frac(2147483647LL * 1920 + 2147483647LL, 1920), 2.0)}}),
    [](const testing::TestParamInfo<EventsCase>& row) { return std::string(row.param.name); });

// Repeats enough that the reader folds them while it reads give what the
// short rows above give: per bar the other events first, then the markers in
// the order read, each that repeats the one before it dropped.
TEST(SusReadEvents, RepeatsFoldedWhileReadingKeepTheirOrder) {
  constexpr int kMeasures = 1000;
  constexpr int kCycles = 6;
  std::string chart;
  // Six passes over 1000 measures put every repeat of a measure far apart in the text, with a
  // fever line only on odd passes.
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (int measure = 0; measure < kMeasures; ++measure) {
      const std::string key = std::format("#{:03d}", measure);
      chart += key + "10: 10101010\n";
      if (cycle % 2 == 1) chart += key + "1f: 1010\n";
      chart += key + "02: 4\n";
    }
  }
  // Per measure there is one length event, because its six copies are exact repeats. Quarters 0
  // and 2 give the folded S F S F S F, and quarters 1 and 3 a single SKILL each, 15 events in all.
  std::vector<Event> expected;
  for (int measure = 0; measure < kMeasures; ++measure) {
    expected.push_back(length(frac(measure), frac(4)));
    for (int quarter = 0; quarter < 4; ++quarter) {
      const Fraction bar = frac(4 * measure + quarter, 4);
      // Even quarters read S, S F, S, S F, ...: the repeated skills fold.
      const int alternations = quarter % 2 == 0 ? kCycles / 2 : 1;
      for (int k = 0; k < alternations; ++k) {
        expected.push_back(text(bar, "SKILL"));
        if (quarter % 2 == 0) expected.push_back(text(bar, "FEVER CHANCE!"));
      }
    }
  }
  const Score score = read_sus(chart);
  // Checked apart from all_events so both views of the events agree in size.
  EXPECT_EQ(event_count(score), expected.size());
  EXPECT_EQ(all_events(score), expected);
  // Marker and length lines make no notes.
  EXPECT_TRUE(score.notes.empty());
}

// The first header with a usable value sets the field. An empty quoted title is passed over, and
// surrounding blanks and tabs are trimmed. BASEBPM 0 and 1/0 are skipped in favour of 150, and an
// unreadable MOVIEOFFSET leaves the field empty.
TEST(SusReadMeta, FirstNonEmptyHeaderWins) {
  EXPECT_EQ(read_sus("#TITLE A\n#TITLE B\n").meta.title, "A");
  EXPECT_EQ(read_sus("#TITLE \"\"\n#TITLE B\n").meta.title, "B");
  EXPECT_EQ(read_sus("  #TITLE   Padded  \t\n").meta.title, "Padded");
  Score numbers = read_sus("#BASEBPM 0\n#BASEBPM 1/0\n#BASEBPM 150\n#MOVIEOFFSET x\n");
  EXPECT_EQ(numbers.meta.basebpm, 150.0);
  EXPECT_EQ(numbers.meta.movieoffset, std::nullopt);
}

TEST(SusReadNotes, MarkersAndStacksDoNotCount) {
  // The "#00052" line lays a directional over the "#00012" tap at bar 0, lane 2, width 1, so only
  // the directional and the lane-3 tap are active. The marker lines add events but no notes.
  Score score = read_sus("#00010: 10\n#0001f: 1020\n#00012: 1100\n#00052: 1100\n#00013: 11\n");
  EXPECT_EQ(all_events(score), (std::vector<Event>{text(frac(0), "SKILL"), text(frac(0), "FEVER CHANCE!"),
                                              text(frac(1, 2), "SUPER FEVER!!")}));
  ASSERT_EQ(score.active_notes.size(), 2u) << "the directional absorbs the tap";
  EXPECT_EQ(score.notes[score.active_notes[0]].kind, NoteKind::directional);
  EXPECT_EQ(score.notes[score.active_notes[1]].lane, 3);
}

TEST(SusReadText, LineEndingsBlanksAndByteOrderMark) {
  // CRLF endings and a missing final newline still give the tempo and the tap.
  Score crlf = read_sus("#BPM01: 90\r\n#00008: 01\r\n#00012: 11");
  EXPECT_EQ(all_events(crlf), (std::vector<Event>{tempo(frac(0), frac(90))}));
  EXPECT_EQ(crlf.notes.size(), 1u);
  // With the UTF-8 byte order mark in front, the first line is not taken as a title, while the
  // artist on the next line is.
  EXPECT_EQ(read_sus("\xEF\xBB\xBF#TITLE x\n#ARTIST y").meta.title, std::nullopt);
  EXPECT_EQ(read_sus("\xEF\xBB\xBF#TITLE x\n#ARTIST y").meta.artist, "y");
}

TEST(SusReadText, NeverFailsOnHostileText) {
  // Invalid UTF-8 in keys, values and tables, and an embedded NUL, must be read past without
  // throwing.
  std::string text = "#\xFF\xFE: 12\n#00012: \xF0\x9F\n#0001\xC3: 11\n#BPM\xE2\x82: 1\n#TIL00: \"\xFF'1:2\"\n";
  text += std::string("\0#00012: 11\n", 12);
  // The 10001 digits hold 5000 whole pairs plus one spare digit. Pair k sits at bar 999 + 2k /
  // 10001, so the last pair (k = 4999) is at 999 + 9998/10001.
  text += "#99912: " + std::string(10001, '1') + "\n";
  Score score = read_sus(text);
  // Exactly 5000 active notes, the count of whole pairs on the long line.
  EXPECT_EQ(score.active_notes.size(), 5000u);
  EXPECT_EQ(score.notes.back().bar, frac(999 * 10001 + 9998, 10001));
}

TEST(SusReadText, ConcurrentReadsAgree) {
  std::string text = "#TITLE \"T\"\n#BPM01: 150\n#00008: 01\n#TIL00: \"0'0:1, 1'240:2\"\n";
  for (int m = 0; m < 50; ++m)
    text += "#" + std::to_string(100 + m) + "12: 13001300\n#" + std::to_string(100 + m) + "32a: 1020\n";
  // Run alone, this is the first use of the patterns, and the threads race for it.
  std::vector<Score> results(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own Score; the text is shared and only read.
  for (Score& result : results) threads.emplace_back([&text, &result] { result = read_sus(text); });
  for (std::thread& thread : threads) thread.join();
  // The reference read runs on one thread after all the threads are joined.
  Score expected = read_sus(text);
  for (const Score& result : results) {
    EXPECT_EQ(all_events(result), all_events(expected));
    EXPECT_EQ(result.active_notes, expected.active_notes);
    EXPECT_EQ(result.meta.title, "T");
  }
}

namespace {

std::filesystem::path chart_folder() {
  // Built from the compiled __FILE__ path, so the folder is found only where that path points in
  // the source tree.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / ".." / "shared" / "charts" / "sus";
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps CR bytes, so charts reach read_sus as stored.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stops the test, with the chart name, at the first broken rule. The rules: notes in bar order,
// and every link either kNoNote or an index into notes. A slide on lanes 2 to 13 needs a head, and
// active indices must be sorted, unique, in range and on lanes 2 to 13. Events must be in bar
// order, and every active note needs a finite time in seconds.
void expect_sane(Score& score, const std::string& name) {
  const size_t count = score.notes.size();
  auto valid = [&](int64_t index) { return index == kNoNote || (index >= 0 && static_cast<size_t>(index) < count); };
  for (size_t i = 0; i < count; ++i) {
    const Note& note = score.notes[i];
    if (i > 0) {
      ASSERT_LE(score.notes[i - 1].bar, note.bar) << name;
    }
    const NoteLinks& links = links_of(score, note);
    if (note.kind == NoteKind::directional) {
      ASSERT_TRUE(valid(links.tap)) << name;
    }
    if (note.kind == NoteKind::slide) {
      ASSERT_TRUE(valid(links.tap) && valid(links.directional) && valid(links.next) && valid(links.head)) << name;
      if (note.lane >= 2 && note.lane <= 13) {
        ASSERT_NE(links.head, kNoNote) << name;
      }
    }
  }
  ASSERT_TRUE(std::ranges::is_sorted(score.active_notes)) << name;
  ASSERT_EQ(std::ranges::adjacent_find(score.active_notes), score.active_notes.end()) << name;
  for (uint32_t index : score.active_notes) {
    ASSERT_LT(index, count) << name;
    int32_t lane = score.notes[index].lane;
    ASSERT_TRUE(lane >= 2 && lane <= 13) << name;
  }
  ASSERT_TRUE(std::ranges::is_sorted(all_events(score), {}, &Event::bar)) << name;
  TimeCaches caches;
  for (uint32_t index : score.active_notes)
    ASSERT_TRUE(std::isfinite(time_seconds(score, caches, score.notes[index].bar))) << name;
}

}  // namespace

TEST(SusReadCharts, EveryRealChartReadsSanely) {
  std::filesystem::path folder = chart_folder();
  // Skips rather than fails when the shared charts are absent.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no chart folder at " << folder;
  size_t charts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".sus") continue;
    ++charts;
    std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path());
    Score score = read_sus(text);
    // A chart of markers only has events and no notes.
    EXPECT_FALSE(score.notes.empty() && event_count(score) == 0) << name;
    expect_sane(score, name);
    // A second read of the same text must give the same notes and events.
    const Score again = read_sus(text);
    EXPECT_EQ(again.notes.size(), score.notes.size()) << name << " reads the same twice";
    EXPECT_EQ(all_events(again), all_events(score)) << name << " reads the same twice";
  }
  // Fails if the folder holds no .sus file at all.
  EXPECT_GT(charts, 0u);
}
