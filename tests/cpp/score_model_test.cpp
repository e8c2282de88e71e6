/*
 * Checks the score model. merge_meta combines two Meta values field by field, normalize_events and
 * drop_repeated_events order events and remove repeats, and Event equality and copying treat an
 * optional detail by value, including the detail shared by each marker kind. The last case checks
 * that timing after normalize_events follows a changed tempo. same_record compares events while
 * treating two NaN speeds as equal, which plain equality does not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "score/score.hpp"
#include "score/timeline.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// Leaves the detail untouched when text is absent, so an absent text and an empty text stay
// distinguishable.
Event text_event(Fraction bar, std::optional<std::string> text) {
  Event event;
  event.bar = bar;
  if (text) own_detail(event).text = std::move(*text);
  return event;
}

// Equality but for a NaN speed, which equals another NaN speed here.
bool same_record(const Event& a, const Event& b) {
  const EventDetail& x = detail_of(a);
  const EventDetail& y = detail_of(b);
  // Both speeds must hold a NaN. A NaN against a number, or against nothing, falls back to
  // ordinary comparison and differs.
  const bool both_nan = x.speed && y.speed && std::isnan(*x.speed) && std::isnan(*y.speed);
  return a.bar == b.bar && a.bpm == b.bpm && x.text == y.text && x.bar_length == y.bar_length &&
         (both_nan || x.speed == y.speed);
}

}  // namespace

// An empty current string yields to incoming even when incoming has nothing, as genre shows, and a
// current basebpm of 0 yields to 150. Set values such as title A and movieoffset -0.5 win.
TEST(ScoreMergeMeta, SetFieldWinsOtherwiseIncomingIsTaken) {
  Meta current;
  current.title = "A";
  current.artist = "";
  current.genre = "";
  current.basebpm = 0.0;
  current.movieoffset = -0.5;
  Meta incoming;
  incoming.title = "B";
  incoming.artist = "C";
  incoming.designer = "D";
  incoming.basebpm = 150.0;
  incoming.movieoffset = 2.0;
  Meta merged = merge_meta(current, incoming);
  EXPECT_EQ(merged.title, "A");
  EXPECT_EQ(merged.artist, "C");
  EXPECT_EQ(merged.genre, std::nullopt) << "an empty current value gives way even to an absent one";
  EXPECT_EQ(merged.designer, "D");
  EXPECT_EQ(merged.basebpm, 150.0);
  EXPECT_EQ(merged.movieoffset, -0.5);
}

TEST(ScoreMergeMeta, EveryFieldTakesPart) {
  // Positional initialisation in member order. Each field gets a distinct value, so a swapped
  // field shows.
  Meta incoming{"t", "s", "a", "g", "d", "df", "p", "id", "w", "wo", "j", "bg", "m", 1.0, 2.0};
  Meta merged = merge_meta(Meta{}, incoming);
  EXPECT_EQ(merged.title, "t");
  EXPECT_EQ(merged.subtitle, "s");
  EXPECT_EQ(merged.artist, "a");
  EXPECT_EQ(merged.genre, "g");
  EXPECT_EQ(merged.designer, "d");
  EXPECT_EQ(merged.difficulty, "df");
  EXPECT_EQ(merged.playlevel, "p");
  EXPECT_EQ(merged.songid, "id");
  EXPECT_EQ(merged.wave, "w");
  EXPECT_EQ(merged.waveoffset, "wo");
  EXPECT_EQ(merged.jacket, "j");
  EXPECT_EQ(merged.background, "bg");
  EXPECT_EQ(merged.movie, "m");
  EXPECT_EQ(merged.movieoffset, 1.0);
  EXPECT_EQ(merged.basebpm, 2.0);
}

TEST(ScoreNormalizeEvents, SortsStablyAndDropsRepeatedNeighbours) {
  Score score;
  // Bars 2, 0, 0, 0, 0, 1/2, 1/2 group as four events at 0, two at 1/2 and one at 2. Only the
  // adjacent pair x, x collapses, leaving six events.
  score.events = {text_event(frac(2), "late"), text_event(frac(0), "x"), text_event(frac(0), "x"),
                  text_event(frac(0), "y"),    text_event(frac(0), "x"), text_event(frac(1, 2), std::nullopt),
                  text_event(frac(1, 2), "")};
  normalize_events(score);
  ASSERT_EQ(score.events.size(), 6u);
  EXPECT_EQ(detail_of(score.events[0]).text, "x");
  EXPECT_EQ(detail_of(score.events[1]).text, "y");
  EXPECT_EQ(detail_of(score.events[2]).text, "x") << "only neighbours are compared";
  EXPECT_EQ(detail_of(score.events[3]).text, std::nullopt);
  EXPECT_EQ(detail_of(score.events[4]).text, "") << "absent and empty differ";
  EXPECT_EQ(detail_of(score.events[5]).text, "late");
}

TEST(ScoreEvent, EqualityLooksAtValuesNotAtWhereTheyAreKept) {
  // emptied holds a detail with no field set, which must compare equal to having no detail at all.
  Event emptied = at(frac(1));
  own_detail(emptied);
  struct Row {
    const char* name;
    Event a;
    Event b;
    bool equal;
  };
  const Row rows[] = {
      {"no detail and a detail with nothing set", at(frac(1)), emptied, true},
      {"a zero tempo is a tempo", tempo(frac(1), frac(0)), at(frac(1)), false},
      {"a zero bar length is a bar length", length(frac(1), frac(0)), emptied, false},
      {"an empty text is a text", text(frac(1), ""), emptied, false},
      {"same fields, other bar", length(frac(1), frac(3)), length(frac(2), frac(3)), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.a == row.b, row.equal) << row.name;
    EXPECT_EQ(row.b == row.a, row.equal) << row.name;
  }
}

// Writes through own_detail on the copy must not reach the original, both after copy construction
// and after assignment.
TEST(ScoreEvent, CopiesOwnTheirDetail) {
  Event original = text(frac(1), "a");
  own_detail(original).section = "A";
  Event copy = original;
  own_detail(copy).text = "b";
  *own_detail(copy).section += "B";
  EXPECT_EQ(detail_of(original).text, "a");
  EXPECT_EQ(detail_of(original).section, "A");
  copy = original;
  EXPECT_EQ(copy, original);
  own_detail(copy).text.reset();
  EXPECT_EQ(detail_of(original).text, "a");
}

// Markers share one detail per kind; a write to any of them must reach that
// event alone.
TEST(ScoreEvent, MarkerWrittenChangesItselfOnly) {
  Event original = marker_event(frac(1), MarkerKind::skill);
  Event copy = original;
  own_detail(copy).text = "changed";
  own_detail(original).speed = 2.0;
  // A fresh marker must still read SKILL with no speed, so neither write reached the detail its
  // kind shares.
  const Event fresh = marker_event(frac(1), MarkerKind::skill);
  EXPECT_EQ(detail_of(fresh).text, "SKILL");
  EXPECT_EQ(detail_of(fresh).speed, std::nullopt);
  EXPECT_EQ(detail_of(original).text, "SKILL");
  EXPECT_EQ(detail_of(copy).text, "changed");
  EXPECT_EQ(detail_of(copy).speed, std::nullopt);
  copy = fresh;
  EXPECT_EQ(copy, fresh);
  // Dropping the copy's detail leaves fresh untouched.
  copy.detail.reset();
  EXPECT_EQ(detail_of(fresh).text, "SKILL");
}

TEST(ScoreEvent, MarkerIsItsTextAtItsBar) {
  const struct {
    MarkerKind kind;
    const char* text;
  } rows[] = {{MarkerKind::skill, "SKILL"},
              {MarkerKind::fever_chance, "FEVER CHANCE!"},
              {MarkerKind::super_fever, "SUPER FEVER!!"}};
  for (const auto& row : rows) {
    // A marker equals a plain text event with the same text at the same bar; only marker() tells
    // them apart.
    const Event marker = marker_event(frac(3, 2), row.kind);
    EXPECT_EQ(marker, text(frac(3, 2), row.text)) << row.text;
    EXPECT_EQ(marker.detail.marker(), row.kind) << row.text;
    EXPECT_EQ(text(frac(3, 2), row.text).detail.marker(), std::nullopt) << row.text;
  }
}

TEST(ScoreNormalizeEvents, MarkersFollowTheOtherEventsOfTheirBar) {
  // Within a bar, other events keep their order and come first, followed by markers in append
  // order. Bar 0's length therefore precedes SUPER FEVER!!, even though it was appended later.
  std::vector<Event> events = {marker_event(frac(1), MarkerKind::skill),        text(frac(1), "label"),
                               marker_event(frac(0), MarkerKind::super_fever),  tempo(frac(1), frac(90)),
                               marker_event(frac(1), MarkerKind::fever_chance), length(frac(0), frac(3))};
  normalize_events(events);
  EXPECT_EQ(events,
            (std::vector<Event>{length(frac(0), frac(3)), text(frac(0), "SUPER FEVER!!"), text(frac(1), "label"),
                                tempo(frac(1), frac(90)), text(frac(1), "SKILL"), text(frac(1), "FEVER CHANCE!")}));
}

// The SUS reader drops repeats as the events come; wherever it may have done
// so, normalising at the end gives what normalising all at once gives. So
// does normalising a first part.
TEST(ScoreNormalizeEvents, InStagesAsAtOnce) {
  std::vector<Event> events;
  // Bars k * 7 % 5 / 2 spread 40 events over five bars. Kinds chosen by k * 3 % 4 mix markers,
  // lengths and speeds, NaN included, with many repeats, and the NaN speeds are why same_record is
  // used instead of == below.
  for (int k = 0; k < 40; ++k) {
    const Fraction bar = frac(k * 7 % 5, 2);
    switch (k * 3 % 4) {
      case 0:
        events.push_back(marker_event(bar, k % 3 == 0 ? MarkerKind::skill : MarkerKind::fever_chance));
        break;
      case 1:
        events.push_back(length(bar, frac(4)));
        break;
      case 2:
        events.push_back(marker_event(bar, MarkerKind::skill));
        break;
      default:
        events.push_back(speed(bar, k % 2 ? 1.0 : std::numeric_limits<double>::quiet_NaN()));
    }
  }
  std::vector<Event> once = events;
  normalize_events(once);
  for (auto first_stage : {&drop_repeated_events, &normalize_events}) {
    // Tries every split point, from nothing staged to everything staged, with each of the two
    // first stages.
    for (size_t split = 0; split <= events.size(); ++split) {
      std::vector<Event> staged(events.begin(), events.begin() + std::ptrdiff_t(split));
      first_stage(staged);
      staged.insert(staged.end(), events.begin() + std::ptrdiff_t(split), events.end());
      normalize_events(staged);
      ASSERT_EQ(staged.size(), once.size()) << "split " << split;
      for (size_t i = 0; i < once.size(); ++i) EXPECT_TRUE(same_record(staged[i], once[i])) << split << ", " << i;
    }
  }
}

TEST(ScoreNormalizeEvents, RepeatsDroppedInPlace) {
  std::vector<Event> events = {marker_event(frac(1), MarkerKind::skill),
                               length(frac(0), frac(4)),
                               marker_event(frac(1), MarkerKind::skill),
                               length(frac(0), frac(4)),
                               marker_event(frac(1), MarkerKind::super_fever),
                               marker_event(frac(1), MarkerKind::skill)};
  // The dropped events are the second skill at bar 1 and the second length at bar 0, each
  // repeating the event last kept on its bar. The final skill follows SUPER FEVER!! on bar 1 and
  // stays, and the kept events keep their order.
  drop_repeated_events(events);
  EXPECT_EQ(events, (std::vector<Event>{marker_event(frac(1), MarkerKind::skill), length(frac(0), frac(4)),
                                        marker_event(frac(1), MarkerKind::super_fever),
                                        marker_event(frac(1), MarkerKind::skill)}));
}

TEST(ScoreNormalizeEvents, NanSpeedIsNeverARepeat) {
  Score score;
  Event event;
  own_detail(event).speed = std::numeric_limits<double>::quiet_NaN();
  // NaN never equals itself, so the two copies are not repeats.
  score.events = {event, event};
  normalize_events(score);
  EXPECT_EQ(score.events.size(), 2u);
}

TEST(ScoreNormalizeEvents, ChangedEventsAreTimedByNewCaches) {
  Score score;
  Event slow;
  slow.bpm = frac(60);
  score.events = {slow};
  normalize_events(score);
  TimeCaches caches;
  // Bar 1 comes at 4 at 60 bpm and at 1 at 240 bpm, a quarter of that. Each reading uses caches
  // made after the last normalize_events.
  EXPECT_EQ(get_time(score, caches, frac(1)), frac(4));
  EXPECT_EQ(time_seconds(score, caches, frac(1)), 4.0);
  score.events[0].bpm = frac(240);
  normalize_events(score);
  TimeCaches renewed;
  EXPECT_EQ(get_time(score, renewed, frac(1)), frac(1));
  EXPECT_EQ(time_seconds(score, renewed, frac(1)), 1.0);
  EXPECT_EQ(build_timeline(score, renewed).front().state.bpm, frac(240));
}
