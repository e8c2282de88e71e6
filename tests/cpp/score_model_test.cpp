#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "score/score.hpp"
#include "score/timeline.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

Event text_event(Fraction bar, std::optional<std::string> text) {
  Event event;
  event.bar = bar;
  if (text) own_detail(event).text = std::move(*text);
  return event;
}

}  // namespace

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

TEST(ScoreNormalizeEvents, NanSpeedIsNeverARepeat) {
  Score score;
  Event event;
  own_detail(event).speed = std::numeric_limits<double>::quiet_NaN();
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
  EXPECT_EQ(get_time(score, caches, frac(1)), frac(4));
  EXPECT_EQ(time_seconds(score, caches, frac(1)), 4.0);
  score.events[0].bpm = frac(240);
  normalize_events(score);
  TimeCaches renewed;
  EXPECT_EQ(get_time(score, renewed, frac(1)), frac(1));
  EXPECT_EQ(time_seconds(score, renewed, frac(1)), 1.0);
  EXPECT_EQ(build_timeline(score, renewed).front().state.bpm, frac(240));
}
