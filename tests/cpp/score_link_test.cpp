/*
 * Checks that link_notes sorts a score's notes stably by bar and turns notes outside lanes 2 to 13
 * into marker text events. Directionals take taps with the same bar, lane and width, slides take
 * taps and directionals at their spot, and slides chain by channel and guide flag into head and
 * next links. Notes not taken are listed in active_notes. Single cases pin each rule by hand, and
 * a randomized test compares link_notes with link_plainly, which applies the same rules with one
 * scan per candidate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>

#include "score/score.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// Builds a slide at one spot. Its channel goes through note_code, and guide marks a separate
// chain; linking compares both of these values.
Note slide(Fraction bar, int32_t lane, int32_t width, int32_t type, int32_t channel, bool guide = false) {
  Note s = note_at(NoteKind::slide, bar, lane, width, type);
  s.channel = note_code(channel);
  s.guide = guide;
  return s;
}

const NoteLinks& slide_at(const Score& score, size_t i) { return links_of(score, i); }

}  // namespace

TEST(ScoreLinkNotes, NoNotesGiveNoActiveNotes) {
  Score score;
  link_notes(score);
  EXPECT_TRUE(score.notes.empty());
  EXPECT_TRUE(score.active_notes.empty());
}

TEST(ScoreLinkNotes, SortsByBarKeepingAppendOrder) {
  Score score;
  // Bars 1, 0, 1 and 1/2 sort to 0, 1/2, 1, 1, and the two bar-1 notes (lanes 2 and 4) keep their
  // append order.
  score.notes = {tap(frac(1), 2, 1, 1), tap(frac(0), 3, 1, 1), tap(frac(1), 4, 1, 1), tap(frac(1, 2), 5, 1, 1)};
  link_notes(score);
  std::vector<int32_t> lanes;
  for (const Note& note : score.notes) lanes.push_back(note.lane);
  EXPECT_EQ(lanes, (std::vector<int32_t>{3, 5, 2, 4}));
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Bars in the order a reader appends them; each case is checked against a
// plain stable sort, the lane numbering the append order.
struct SortCase {
  const char* name;
  std::vector<Fraction> bars;
};

class ScoreSortNotes : public testing::TestWithParam<SortCase> {};

TEST_P(ScoreSortNotes, MatchesAStableSort) {
  Score score;
  // Lane 2 + i % 12 and width 1 + i / 12 make each of up to 144 notes distinct, so any reordering
  // of equal bars shows. Lanes stay inside 2 to 13, so no note becomes a marker.
  for (size_t i = 0; i < GetParam().bars.size(); ++i)
    score.notes.push_back(tap(GetParam().bars[i], int32_t(2 + i % 12), int32_t(1 + i / 12)));
  std::vector<Note> expected = score.notes;
  std::ranges::stable_sort(expected, [](const Note& a, const Note& b) { return a.bar < b.bar; });
  link_notes(score);
  EXPECT_EQ(score.notes, expected);
}

// The cases cover sorted, interleaved and reversed runs, equal bars, negative bars, the int64_t
// extremes, and denominators on both sides of 65536.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreSortNotes,
    testing::Values(
        SortCase{"LinesInBarOrder", {frac(0), frac(1, 2), frac(1), frac(3, 2), frac(2)}},
        SortCase{"InterleavedLines", {frac(0), frac(1, 2), frac(1, 4), frac(3, 4), frac(1, 8), frac(5, 8), frac(2)}},
        SortCase{"LinesInReverse", {frac(4), frac(9, 2), frac(2), frac(5, 2), frac(0), frac(1, 2)}},
        SortCase{"EqualBarsAcrossLines", {frac(1), frac(2), frac(1), frac(2), frac(0), frac(1), frac(1)}},
        SortCase{"OddRunLeftOver", {frac(3), frac(2), frac(1), frac(0), frac(5), frac(4), frac(6)}},
        SortCase{"EveryNoteItsOwnRun",
                 {frac(9), frac(8), frac(7), frac(6), frac(5), frac(4), frac(3), frac(2), frac(1)}},
        SortCase{"MeasuresOutOfOrder", {frac(2), frac(9, 4), frac(0), frac(1, 4), frac(2, 1), frac(1, 8), frac(17, 8)}},
        SortCase{"NegativeMeasures", {frac(-1, 3), frac(-2, 3), frac(-1), frac(-4, 3), frac(0), frac(-1, 2)}},
        SortCase{"FullRangeOfMeasures",
                 {frac(std::numeric_limits<int64_t>::max()), frac(std::numeric_limits<int64_t>::min()), frac(0),
                  frac(-1, 2)}},
        SortCase{"DenominatorsBelowTheKeyLimit",
                 {frac(2, 65535), frac(2, 65534), frac(1, 65535), frac(0), frac(1, 65534)}},
        SortCase{"DenominatorsAtTheKeyLimit",
                 {frac(2, 65536), frac(2, 65535), frac(1, 65536), frac(1, 65537), frac(0)}},
        SortCase{"NegativeAndWide",
                 {frac(1, 3), frac(-1, 2), frac(int64_t{1} << 60), frac(-(int64_t{1} << 60), 3), frac(0)}}),
    [](const testing::TestParamInfo<SortCase>& row) { return std::string(row.param.name); });

TEST(ScoreLinkNotes, SortsBarsExactlyWhereFloatsTie) {
  // Two distinct bars with parts below 2^53 whose quotients round to the same
  // double (1 + 1/q and 1 + 1/(q + 1) differ by about 2^-54), and two beyond
  // 2^53 that do as well.
  Fraction larger{}, smaller{};
  // Counting up from q = 2^27 finds the first q where both quotients round to the same double.
  // larger and smaller are then distinct fractions that a double comparison would call equal.
  for (int64_t q = int64_t{1} << 27; larger == Fraction{}; ++q) {
    if (double(q + 1) / double(q) == double(q + 2) / double(q + 1)) {
      larger = frac(q + 1, q);
      smaller = frac(q + 2, q + 1);
    }
  }
  ASSERT_LT(smaller, larger);
  // 2^60 + 1 and 2^60 also round to the same double.
  Fraction huge = frac((int64_t{1} << 60) + 1);
  Fraction huge_less = frac(int64_t{1} << 60);
  Score score;
  score.notes = {tap(huge, 2, 1), tap(larger, 3, 1), tap(huge_less, 4, 1), tap(smaller, 5, 1), tap(larger, 6, 1)};
  link_notes(score);
  std::vector<int32_t> lanes;
  for (const Note& note : score.notes) lanes.push_back(note.lane);
  // Expected order: smaller (lane 5), then larger in append order (3, then 6), then 2^60 (4), then
  // 2^60 + 1 (2).
  EXPECT_EQ(lanes, (std::vector<int32_t>{5, 3, 6, 4, 2}));
}

TEST(ScoreLinkNotes, DirectionalAbsorbsTapOnTheSameSpot) {
  Score score;
  score.notes = {tap(frac(0), 2, 3), flick(frac(0), 2, 3), tap(frac(0), 2, 4)};
  link_notes(score);
  // The flick takes the tap with the same bar, lane and width 3. The width-4 tap differs and stays
  // active.
  EXPECT_EQ(links_of(score, 1).tap, 0);
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{1, 2}));
}

TEST(ScoreLinkNotes, StackedTapsAreAllTakenAndTheLastIsLinked) {
  Score score;
  score.notes = {tap(frac(0), 2, 3), tap(frac(0), 2, 3), flick(frac(0), 2, 3), flick(frac(0), 2, 3)};
  link_notes(score);
  // The first directional takes both taps and records the last one's index.
  EXPECT_EQ(links_of(score, 2).tap, 1);
  EXPECT_EQ(links_of(score, 3).tap, kNoNote) << "nothing left for the second directional";
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{2, 3}));
}

TEST(ScoreLinkNotes, SlideTakesTapThroughItsDirectional) {
  Score score;
  // Directionals are linked before slides. So the flick takes the tap first, and the slide then
  // inherits that tap through the directional it takes; only the slide stays active.
  score.notes = {slide(frac(0), 2, 3, 1, 1), flick(frac(0), 2, 3), tap(frac(0), 2, 3, 2)};
  link_notes(score);
  const NoteLinks& start = slide_at(score, 0);
  EXPECT_EQ(start.directional, 1);
  EXPECT_EQ(start.tap, 2);
  EXPECT_EQ(links_of(score, 1).tap, 2);
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{0}));
}

TEST(ScoreLinkNotes, SlideTakesTapDirectlyWithoutDirectional) {
  Score score;
  score.notes = {tap(frac(0), 2, 3), slide(frac(0), 2, 3, 1, 10), slide(frac(1), 2, 3, 2, 10)};
  link_notes(score);
  // Slide 1 has type 1 and links forward to the next slide on channel 10, and both slides share
  // head 1. Type 2 ends the chain, so slide 2 has no next.
  EXPECT_EQ(slide_at(score, 1).tap, 0);
  EXPECT_EQ(slide_at(score, 1).next, 2);
  EXPECT_EQ(slide_at(score, 1).head, 1);
  EXPECT_EQ(slide_at(score, 2).head, 1);
  EXPECT_EQ(slide_at(score, 2).next, kNoNote);
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{1, 2}));
}

TEST(ScoreLinkNotes, EndPointStopsTheChain) {
  Score score;
  // Types 1, 2, 1, 2 on one channel make two chains. The type-2 note at index 1 closes the first
  // chain, so note 2 heads its own chain, which ends at 3.
  score.notes = {slide(frac(0), 2, 1, 1, 1), slide(frac(1), 2, 1, 2, 1), slide(frac(2), 2, 1, 1, 1),
                 slide(frac(3), 2, 1, 2, 1)};
  link_notes(score);
  EXPECT_EQ(slide_at(score, 1).next, kNoNote);
  EXPECT_EQ(slide_at(score, 2).head, 2);
  EXPECT_EQ(slide_at(score, 2).next, 3);
  EXPECT_EQ(slide_at(score, 3).head, 2);
}

TEST(ScoreLinkNotes, ChainsFollowChannelAndGuideFlagOnly) {
  Score score;
  score.notes = {slide(frac(0), 2, 1, 1, 1), slide(frac(0), 5, 1, 1, 1, true), slide(frac(1), 9, 1, 3, 2),
                 slide(frac(1), 7, 1, 1, 1), slide(frac(2), 5, 1, 2, 1, true), slide(frac(3), 2, 1, 2, 1)};
  link_notes(score);
  // Lane plays no part. Slide 0 skips the guide at 1 and the channel-2 slide at 2 to reach 3, a
  // later type-1 start. Guides chain only among themselves, from 1 to 4, and slide 2, alone on
  // channel 2, heads itself with no next.
  EXPECT_EQ(slide_at(score, 0).next, 3) << "a later start on the same channel continues an unended slide";
  EXPECT_EQ(slide_at(score, 3).next, 5);
  EXPECT_EQ(slide_at(score, 5).head, 0);
  EXPECT_EQ(slide_at(score, 1).next, 4);
  EXPECT_EQ(slide_at(score, 4).head, 1);
  EXPECT_EQ(slide_at(score, 2).next, kNoNote);
  EXPECT_EQ(slide_at(score, 2).head, 2);
}

TEST(ScoreLinkNotes, MarkersBecomeTextEventsAndNeverChain) {
  Score score;
  // Lanes 0, 15 and -1, and the slide at lane 1, fall outside 2 to 13 and become markers. Lane 0
  // reads SKILL, type 1 reads FEVER CHANCE!, and any other type reads SUPER FEVER!!.
  score.notes = {tap(frac(1), 0, 1, 1),     tap(frac(2), 15, 1, 1),     tap(frac(3), 15, 1, 2),
                 tap(frac(3), -1, 1, 1),    slide(frac(0), 2, 1, 1, 4), slide(frac(1, 2), 1, 1, 1, 4),
                 slide(frac(4), 2, 1, 2, 4)};
  link_notes(score);
  std::vector<std::pair<Fraction, std::string>> texts;
  for (const Event& event : score.events) texts.emplace_back(event.bar, *detail_of(event).text);
  // Notes are sorted first, so the marker events follow bar order.
  EXPECT_EQ(texts, (std::vector<std::pair<Fraction, std::string>>{{frac(1, 2), "FEVER CHANCE!"},
                                                                  {frac(1), "SKILL"},
                                                                  {frac(2), "FEVER CHANCE!"},
                                                                  {frac(3), "SUPER FEVER!!"},
                                                                  {frac(3), "FEVER CHANCE!"}}));
  // After sorting, the lane-1 slide sits at index 1 as a marker, so the lane-2 slide at bar 0
  // chains past it to index 6.
  EXPECT_EQ(slide_at(score, 0).next, 6);
  EXPECT_EQ(slide_at(score, 1).head, kNoNote);
  EXPECT_EQ(score.active_notes, (std::vector<uint32_t>{0, 6}));
}

TEST(ScoreLinkNotes, KeepsAHeadSetByTheBuilder) {
  Score score;
  NoteLinks preset;
  // A head set before link_notes survives, because a head is filled in only while it is still
  // unset.
  preset.head = 7;
  add_note(score, slide(frac(0), 2, 1, 1, 1), preset);
  link_notes(score);
  EXPECT_EQ(slide_at(score, 0).head, 7);
}

namespace {

// The linking rules written out plainly, one scan per candidate, to check the
// grouped implementation against.
void link_plainly(Score& score) {
  auto& notes = score.notes;
  // Uses the same stable order by bar as link_notes, so indices agree between the two scores.
  std::ranges::stable_sort(notes, [](const Note& a, const Note& b) { return a.bar < b.bar; });
  // Each non-tap gets its own links entry. Taps are given none here and only appear as link
  // targets.
  for (size_t i = 0; i < notes.size(); ++i)
    if (notes[i].kind != NoteKind::tap) own_links(score, i);
  auto links = [&](size_t i) -> NoteLinks& { return score.links[size_t(notes[i].links)]; };
  std::vector<bool> consumed(notes.size());
  // Indices grouped by bar, keyed on numerator and denominator, in sorted order, so each candidate
  // search looks only within its own bar.
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> by_bar;
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note& b = notes[i];
    // Lanes below 2 or above 13 are consumed at once and become text events, so no later pass can
    // link them.
    if (b.lane < 2 || b.lane > 13) {
      consumed[i] = true;
      Event event;
      event.bar = b.bar;
      own_detail(event).text = b.lane == 0 ? "SKILL" : b.type == 1 ? "FEVER CHANCE!" : "SUPER FEVER!!";
      score.events.push_back(event);
    } else {
      by_bar[{b.bar.numerator, b.bar.denominator}].push_back(i);
    }
  }
  auto same = [&](size_t a, size_t b) {
    const Note& x = notes[a];
    const Note& y = notes[b];
    return x.bar == y.bar && x.lane == y.lane && x.width == y.width;
  };
  auto bar_list = [&](size_t i) -> const std::vector<size_t>& {
    const Note& b = notes[i];
    return by_bar[{b.bar.numerator, b.bar.denominator}];
  };
  // First pass: each free directional takes every free tap at its exact spot, and the last tap
  // taken is the one recorded.
  for (size_t i = 0; i < notes.size(); ++i) {
    if (consumed[i] || notes[i].kind != NoteKind::directional) continue;
    for (size_t j : bar_list(i))
      if (!consumed[j] && notes[j].kind == NoteKind::tap && same(i, j)) {
        consumed[j] = true;
        links(i).tap = int32_t(j);
      }
  }
  // Second pass, in sorted order: a slide first takes free taps at its spot, then free
  // directionals, and a directional's own tap replaces any tap taken directly.
  for (size_t k = 0; k < notes.size(); ++k) {
    if (consumed[k] || notes[k].kind != NoteKind::slide) continue;
    NoteLinks& s = links(k);
    // Only an unset head becomes the slide's own index. A head set by the builder, or by an
    // earlier slide's next link, is kept.
    if (s.head == -1) s.head = int32_t(k);
    for (size_t j : bar_list(k))
      if (!consumed[j] && notes[j].kind == NoteKind::tap && same(k, j)) {
        consumed[j] = true;
        s.tap = int32_t(j);
      }
    for (size_t j : bar_list(k))
      if (!consumed[j] && notes[j].kind == NoteKind::directional && same(k, j)) {
        consumed[j] = true;
        s.directional = int32_t(j);
        if (links(j).tap != -1) s.tap = links(j).tap;
      }
    // Type 2 ends a chain, so such a slide never gets a next.
    if (notes[k].type == 2) continue;
    // The first later free slide with the same channel and guide flag continues the chain and
    // inherits the head, whatever its lane or type.
    for (size_t j = k + 1; j < notes.size(); ++j) {
      const Note& t = notes[j];
      if (!consumed[j] && t.kind == NoteKind::slide && t.channel == notes[k].channel && t.guide == notes[k].guide) {
        s.next = int32_t(j);
        links(j).head = s.head;
        break;
      }
    }
  }
  // Every note that no pass consumed stays active, listed in sorted index order.
  score.active_notes.clear();
  for (size_t i = 0; i < notes.size(); ++i)
    if (!consumed[i]) score.active_notes.push_back(uint32_t(i));
}

// Fails at once if the two sorts put different notes at index i. Otherwise it compares the links
// each score holds for that note.
bool same_links(const Score& a, const Score& b, size_t i) {
  const Note& x = a.notes[i];
  const Note& y = b.notes[i];
  if (x.kind != y.kind || x.bar != y.bar || x.lane != y.lane || x.width != y.width || x.type != y.type) return false;
  return links_of(a, x) == links_of(b, y);
}

}  // namespace

TEST(ScoreLinkNotes, AgreesWithThePlainRulesOnDenseRandomCharts) {
  // The seed is fixed, so a failing round reproduces. Lanes are mostly 2 to 4, and one in five is
  // anywhere from -1 to 15; with only a few distinct bars, many notes share spots and some become
  // markers.
  std::mt19937 random(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 300; ++round) {
    Score grouped;
    int count = pick(0, 60);
    for (int i = 0; i < count; ++i) {
      Fraction bar = frac(pick(0, 3), pick(1, 2));
      int32_t lane = pick(0, 4) == 0 ? pick(-1, 15) : pick(2, 4);
      int32_t width = pick(1, 2);
      int32_t type = pick(1, 3);
      switch (pick(0, 2)) {
        case 0:
          grouped.notes.emplace_back(tap(bar, lane, width, type));
          break;
        case 1:
          grouped.notes.emplace_back(flick(bar, lane, width, type));
          break;
        default:
          grouped.notes.emplace_back(slide(bar, lane, width, type, pick(0, 2), pick(0, 1) == 1));
          break;
      }
    }
    Score plain = grouped;
    link_notes(grouped);
    link_plainly(plain);
    ASSERT_EQ(grouped.active_notes, plain.active_notes) << "round " << round;
    ASSERT_EQ(grouped.events, plain.events) << "round " << round;
    for (size_t i = 0; i < plain.notes.size(); ++i)
      ASSERT_TRUE(same_links(grouped, plain, i)) << "round " << round << " note " << i;
  }
}
