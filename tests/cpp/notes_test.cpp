/*
 * Checks is_critical, tick_class and is_trace on small scores from score_with, where a note's
 * links name other notes by index in the same list. Taps set their class through their type.
 * Directional notes and slides take theirs from the tap they link, either directly or through a
 * directional or a slide head, and guides follow the same links. Indices that fall outside the
 * list count as no link.
 */
#include <gtest/gtest.h>

#include "notes/classify.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// Every helper uses the same bar and the same 2, 2 arguments, so cases differ only in kind, type
// and links.
NoteSpec tap(int32_t type) { return note_spec(NoteKind::tap, Fraction{}, 2, 2, type); }
// A type-1 directional whose class comes only from the tap it links; kNoNote leaves it unlinked.
NoteSpec flick(int32_t tap_index = kNoNote) {
  NoteSpec note = note_spec(NoteKind::directional, Fraction{}, 2, 2, 1);
  note.links.tap = tap_index;
  return note;
}
// A slide point with optional tap and directional links; guide marks it as a guide, and an
// unlinked guide ticks to the bar line.
NoteSpec point(int32_t type, int32_t tap_index = kNoNote, int32_t directional = kNoNote, bool guide = false) {
  NoteSpec note = note_spec(NoteKind::slide, Fraction{}, 2, 2, type);
  note.links.tap = tap_index;
  note.links.directional = directional;
  note.note.guide = guide;
  return note;
}

// The note under test is the last of `notes`; links point at the others.
struct ClassCase {
  const char* name;
  std::vector<NoteSpec> notes;
  bool critical;
  TickClass tick;
};

class NotesClassify : public testing::TestWithParam<ClassCase> {};

// The note under test is read back as score.notes.back(), so the score must keep the specs in
// their given order.
TEST_P(NotesClassify, CriticalAndTick) {
  const Score score = score_with(GetParam().notes);
  EXPECT_EQ(is_critical(score.notes.back(), score), GetParam().critical);
  EXPECT_EQ(tick_class(score.notes.back(), score), GetParam().tick);
}

// Links a slide to its head by index, the route the slide-end cases take to reach a tap.
NoteSpec with_head(NoteSpec slide, int32_t head) {
  slide.links.head = head;
  return slide;
}

// The tap rows give types 1, 2, 5, 6, 7 and 8 as plain, critical, trace, critical trace, hidden
// and critical hidden. Criticality passes from tap to directional to slide to slide end through
// head links, but a head link onto a tap, not a slide, passes nothing. A guide ticks as the tap it
// reaches, directly or through a directional, while a directional link that lands on a tap gives
// kTickShort.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotesClassify,
    testing::Values(
        ClassCase{"TapPlain", {tap(1)}, false, kTickLabelled}, ClassCase{"TapCritical", {tap(2)}, true, kTickLabelled},
        ClassCase{"TapTrace", {tap(5)}, false, kTickShort}, ClassCase{"TapCriticalTrace", {tap(6)}, true, kTickShort},
        ClassCase{"TapHidden", {tap(7)}, false, kTickToBarLine},
        ClassCase{"TapCriticalHidden", {tap(8)}, true, kTickToBarLine},
        ClassCase{"DirectionalAlone", {flick()}, false, kTickLabelled},
        ClassCase{"DirectionalCriticalTap", {tap(2), flick(0)}, true, kTickLabelled},
        ClassCase{"DirectionalTraceTap", {tap(5), flick(0)}, false, kTickShort},
        ClassCase{"SlideStart", {point(1)}, false, kTickLabelled},
        ClassCase{"SlideStep", {point(3)}, false, kTickShort},
        ClassCase{"SlideInvisibleStep", {point(5)}, false, kTickToBarLine},
        ClassCase{"SlideCriticalTap", {tap(2), point(1, 0)}, true, kTickLabelled},
        ClassCase{"SlideTraceTap", {tap(5), point(1, 0)}, false, kTickShort},
        ClassCase{"SlideTraceThroughDirectional", {tap(6), flick(0), point(1, 0, 1)}, true, kTickShort},
        ClassCase{"SlideHiddenTap", {tap(7), point(1, 0)}, false, kTickToBarLine},
        ClassCase{"SlideEndCriticalThroughHead",
                  {tap(2), with_head(point(1, 0), 1), with_head(point(2), 1)},
                  true,
                  kTickLabelled},
        ClassCase{"SlideEndCriticalThroughHeadDirectional",
                  {tap(8), flick(0), with_head(point(1, kNoNote, 1), 2), with_head(point(2), 2)},
                  true,
                  kTickLabelled},
        ClassCase{"SlideHeadNotASlide", {tap(2), with_head(point(1), 0)}, false, kTickLabelled},
        ClassCase{"GuideAlone", {point(1, kNoNote, kNoNote, true)}, false, kTickToBarLine},
        ClassCase{"GuidePlainTap", {tap(1), point(1, 0, kNoNote, true)}, false, kTickLabelled},
        ClassCase{"GuideTraceTap", {tap(5), point(1, 0, kNoNote, true)}, false, kTickShort},
        ClassCase{"GuideHiddenTap", {tap(7), point(1, 0, kNoNote, true)}, false, kTickToBarLine},
        ClassCase{"GuideDirectionalNoTap", {flick(), point(1, kNoNote, 0, true)}, false, kTickLabelled},
        ClassCase{"GuideDirectionalTraceTap", {tap(5), flick(0), point(1, kNoNote, 1, true)}, false, kTickShort},
        ClassCase{"GuideDirectionalPlainTap", {tap(1), flick(0), point(1, kNoNote, 1, true)}, false, kTickLabelled},
        ClassCase{"GuideDirectionalNotADirectional", {tap(1), point(1, kNoNote, 0, true)}, false, kTickShort}),
    [](const testing::TestParamInfo<ClassCase>& row) { return std::string(row.param.name); });

}  // namespace

// Tap 0 is a trace, tap 1 is plain, directional 2 is over tap 0, directional 3 is over tap 1, and
// directional 4 is unlinked. A trace reached through the directional's tap counts even when the
// direct tap is plain, as is_trace(1, 2) shows.
TEST(NotesIsTrace, FollowsTapThenDirectionalTap) {
  const Score notes = score_with({tap(5), tap(1), flick(0), flick(1), flick()});
  EXPECT_TRUE(is_trace(0, kNoNote, notes));
  EXPECT_FALSE(is_trace(1, kNoNote, notes));
  EXPECT_TRUE(is_trace(1, 2, notes));
  EXPECT_FALSE(is_trace(kNoNote, 3, notes));
  EXPECT_FALSE(is_trace(kNoNote, 4, notes));
  EXPECT_FALSE(is_trace(kNoNote, 0, notes)) << "a directional index that names a tap";
  EXPECT_FALSE(is_trace(kNoNote, kNoNote, notes));
}

// Indices past the end or below zero read as no link, both in is_trace and in a slide's links.
TEST(NotesIsTrace, IndexOutsideTheListIsNoLink) {
  Score notes = score_with({tap(5)});
  EXPECT_FALSE(is_trace(7, -5, notes));
  add_notes(notes, {point(1, 9, 9)});
  EXPECT_FALSE(is_critical(notes.notes.back(), notes));
}
