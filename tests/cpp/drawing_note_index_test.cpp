/*
 * Exercises the note index that segment drawing reads from. One test walks a visit sweep over
 * consecutive segments and compares the bars of the visited notes at each step. The other checks
 * that lyric words sorted by bar keep their input order on equal bars, and which of them a
 * segment's range returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/segment_drawer.hpp"
#include "test_values.hpp"

using namespace vorlia;
using vorlia::test_values::frac;
using vorlia::test_values::make_score;
using vorlia::test_values::note_at;
using vorlia::test_values::tap;

namespace {

// Each entry of sweep.visited is a position in score.active_notes, which in turn gives an index
// into score.notes, so the helper maps positions to bars and the expectations can be written as
// bars.
std::vector<Fraction> visited_bars(const Score& score, const VisitSweep& sweep) {
  std::vector<Fraction> bars;
  for (size_t position : sweep.visited) bars.push_back(score.notes[score.active_notes[position]].bar);
  return bars;
}

// One step of the walk: the segment handed to the sweep and the bars it should have visited, in
// visit order.
struct SweepStep {
  Segment segment;
  std::vector<Fraction> bars;
};

// A slide from bar 1 to bar 13 with no point between: a segment that only
// its body crosses visits it too. The sweep runs up the chart, then starts
// over below.
TEST(DrawingVisitSweep, FollowsBodiesAcrossSegmentsAndStartsOverBelow) {
  Score score = make_score(
      {note_at(NoteKind::slide, frac(1), 2, 2, 1), tap(frac(6)), note_at(NoteKind::slide, frac(13), 2, 2, 2)});
  ASSERT_TRUE(check_note_links(score));
  const NoteIndex index = index_notes(score, score.events);
  // The two slide points form the single chain; the tap at bar 6 belongs to none.
  ASSERT_EQ(index.chains.size(), 1u);
  VisitSweep sweep = start_sweep(index);
  // Segment {4, 8} is queried from bar 3 to bar 9, so it picks up the tap at 6 besides the
  // crossing slide. {16, 20} starts at 15, past bar 13, and finds nothing. The final {0, 4} comes
  // after a higher segment, so the sweep must start again and revisit both ends.
  const std::vector<SweepStep> steps = {
      {{0, 4}, {frac(1), frac(13)}},
      {{4, 8}, {frac(1), frac(6), frac(13)}},
      {{8, 12}, {frac(1), frac(13)}},
      {{12, 16}, {frac(1), frac(13)}},
      {{16, 20}, {}},
      {{0, 4}, {frac(1), frac(13)}},
  };
  for (const SweepStep& step : steps) {
    // Segments reach one bar past their ends, as their labels do.
    collect_visits(sweep, index, fraction_from_int(int64_t(step.segment.start) - 1),
                   fraction_from_int(int64_t(step.segment.end) + 1));
    // Streaming the segment bounds names the failing step.
    EXPECT_EQ(visited_bars(score, sweep), step.bars) << step.segment.start << "-" << step.segment.end;
  }
}

TEST(DrawingLyricOrder, RangeByBarKeepsTheOrderOfEqualBars) {
  Lyric lyric;
  for (auto [bar, text] : std::vector<std::pair<int64_t, const char*>>{{5, "a"}, {1, "b"}, {3, "c"}, {1, "d"}})
    lyric.words.push_back(LyricWord{text, frac(bar)});
  const LyricOrder order = order_lyric(&lyric);
  // Bars 5, 1, 3, 1 sort to indices 1 and 3 (both bar 1, input order kept), then 2 (bar 3), then 0
  // (bar 5).
  EXPECT_EQ(order.by_bar, (std::vector<size_t>{1, 3, 2, 0}));
  // Segment {2, 3} returns the words at bars 1 and 3 but not at 5, so the range reaches below the
  // segment's own start.
  const std::span<const size_t> range = lyric_range(order, Segment{2, 3});
  EXPECT_EQ(std::vector<size_t>(range.begin(), range.end()), (std::vector<size_t>{1, 3, 2}));
  // A null lyric still yields an order, and its range is empty.
  EXPECT_TRUE(lyric_range(order_lyric(nullptr), Segment{0, 4}).empty());
}

}  // namespace
