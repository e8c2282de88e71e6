/*
 * Draws single segments of a chart with draw_segment and matches exact SVG substrings, so
 * coordinates, classes and element order are all pinned. The expected numbers follow one geometry.
 * Bars are 720 units tall at the default tempo, and a segment adds 32 above its top bar and 32
 * below its bottom bar. A 40-unit margin sits on each side of a 192-unit lane area of 16-unit
 * lanes, and lane 2 starts at its left edge x = 40. The tests cover the grid, event labels and how
 * they merge, speed marks, ticks between notes, range and text marks, lyrics, note symbols, slide
 * bodies, and the size check that render_svg and document_size share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/render_svg.hpp"
#include "score/score.hpp"
#include "test_values.hpp"

using namespace vorlia;
using vorlia::test_values::flick;
using vorlia::test_values::make_score;
using vorlia::test_values::note_at;
using vorlia::test_values::tap;

namespace {

// A slide point made with note_at and optionally marked as a guide.
Note slide(Fraction bar, int32_t lane, int32_t width, int32_t type, bool guide = false) {
  Note note = note_at(NoteKind::slide, bar, lane, width, type);
  note.guide = guide;
  return note;
}

// A tempo event with a whole-number BPM.
Event tempo(Fraction bar, int64_t bpm) {
  Event event;
  event.bar = bar;
  event.bpm = fraction_from_int(bpm);
  return event;
}

Event bar_length(Fraction bar, Fraction length) {
  Event event;
  event.bar = bar;
  // Bar length is stored in the event's detail, reached through own_detail.
  own_detail(event).bar_length = length;
  return event;
}

// Each call uses fresh TimeCaches, so no timing carries over between draws. A failed draw records
// a test failure and yields empty content.
std::string draw(const Score& score, Segment segment, const DrawingOptions& options = {},
                 const Lyric* lyric = nullptr) {
  TimeCaches caches;
  auto drawn = draw_segment(options, score, caches, lyric, segment);
  EXPECT_TRUE(drawn.has_value());
  return drawn ? drawn->content : std::string();
}

size_t count(const std::string& text, std::string_view needle) {
  size_t found = 0;
  // Each search restarts one past the previous hit, so overlapping matches are counted too.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++found;
  return found;
}

TEST(DrawingSegmentGrid, EmptyRange) {
  Score score = make_score({});
  TimeCaches caches;
  auto drawn = draw_segment(DrawingOptions{}, score, caches, nullptr, Segment{0, 4});
  ASSERT_TRUE(drawn.has_value());
  // 272 = 40 + 192 + 40.
  EXPECT_EQ(drawn->width, 272.0);
  // 2944 = 4 bars × 720 + 32 + 32, which puts bar 0 at y 2912 and bar 4 at y 32.
  EXPECT_EQ(drawn->height, 2944.0);
  const std::string& content = drawn->content;
  EXPECT_TRUE(
      content.starts_with("<rect x=\"0\" y=\"0\" width=\"272\" height=\"2944\" class=\"background\"/>"
                          "<rect x=\"40\" y=\"0\" width=\"192\" height=\"2944\" class=\"lane\"/>"
                          "<line x1=\"40\" y1=\"0\" x2=\"40\" y2=\"2944\" class=\"lane-line\"/>"));
  // Twelve 16-unit lanes have 13 edge lines.
  EXPECT_EQ(count(content, "class=\"lane-line\""), 13u);
  // Bars 0 to 4 each get a bar line, a flag and a label.
  EXPECT_EQ(count(content, "class=\"bar-line\""), 5u);
  EXPECT_EQ(count(content, "class=\"beat-line\""), 15u);
  EXPECT_EQ(count(content, "class=\"bar-count-flag\""), 5u);
  EXPECT_EQ(count(content, "class=\"bar-count-text\""), 5u);
  // A quarter of the 720-unit bar above bar 0's line is the first beat line, at 2912 - 180 = 2732.
  EXPECT_NE(content.find("<line x1=\"40\" y1=\"2912\" x2=\"232\" y2=\"2912\" class=\"bar-line\"/>"
                         "<line x1=\"40\" y1=\"2732\" x2=\"232\" y2=\"2732\" class=\"beat-line\"/>"),
            std::string::npos);
  // The bar label is rotated about the lane's left edge at the bar's y and offset 8 right and 24
  // up from that point.
  EXPECT_NE(content.find(
                "<text x=\"48\" y=\"2888\" transform=\"rotate(-90, 40, 2912)\" class=\"bar-count-text\">#0</text>"),
            std::string::npos);
  EXPECT_NE(content.find("class=\"bar-count-text\">#4</text>"), std::string::npos);
}

TEST(DrawingSegmentGrid, TempoOnBarMergesWithBarLabel) {
  Score score = make_score({}, {tempo({4, 1}, 150)});
  const std::string content = draw(score, Segment{0, 4});
  // A tempo exactly on bar 4 shares that bar's label.
  EXPECT_NE(content.find("class=\"event-text\">#4, 150 BPM</text>"), std::string::npos);
  // Bar 4's count flag and the event flag are both drawn across the left margin at y 32.
  EXPECT_NE(content.find("<line x1=\"0\" y1=\"32\" x2=\"40\" y2=\"32\" class=\"bar-count-flag\"/>"
                         "<line x1=\"0\" y1=\"32\" x2=\"40\" y2=\"32\" class=\"event-flag\"/>"),
            std::string::npos);
}

TEST(DrawingSegmentGrid, TempoJustAfterBarTakesItsLabel) {
  Score score = make_score({}, {tempo({0, 1}, 120), tempo({129, 32}, 150)});
  const std::string content = draw(score, Segment{0, 4});
  // y of bar 4 + 1/32 is 32 - 1/32 * 2 * 360 = 9.5, the label 24 above it.
  EXPECT_NE(content.find(
                "<text x=\"48\" y=\"-14\" transform=\"rotate(-90, 40, 10)\" class=\"event-text\">150 BPM</text>"),
            std::string::npos);
  // Bar 4's label gives way to the event label just above it, within the merge distance tested
  // below.
  EXPECT_EQ(content.find(">#4"), std::string::npos);
}

struct LabelRunCase {
  // The merge is judged on the difference as a double, so these cases sit right at a sixteenth.
  Fraction after;  // from the tempo at bar 1 to the text event
  bool merged;
};

void PrintTo(const LabelRunCase& c, std::ostream* os) { *os << c.after.numerator << "/" << c.after.denominator; }

class DrawingSegmentLabelRuns : public testing::TestWithParam<LabelRunCase> {};

// An event within a sixteenth of a bar of the last label joins its text,
// judged on the difference as a double.
TEST_P(DrawingSegmentLabelRuns, WithinASixteenth) {
  const Fraction at = Fraction{1, 1} + GetParam().after;
  Score score = make_score({}, {tempo({1, 1}, 150), vorlia::test_values::text(at, "S")});
  const std::string content = draw(score, Segment{0, 4});
  if (GetParam().merged) {
    EXPECT_NE(content.find(">150 BPM, S</text>"), std::string::npos);
  } else {
    // When the text event does not merge, the tempo stays joined to bar 1's label and the text
    // gets a label of its own.
    EXPECT_NE(content.find(">#1, 150 BPM</text>"), std::string::npos);
    EXPECT_NE(content.find(">S</text>"), std::string::npos);
  }
}

// A sixteenth merges and anything closer merges, while 1/15 is too far.
INSTANTIATE_TEST_SUITE_P(Table, DrawingSegmentLabelRuns,
                         testing::Values(LabelRunCase{{1, 16}, true}, LabelRunCase{{1, 17}, true},
                                         LabelRunCase{{1, 15}, false},
                                         // A sixteenth and 2^-44: the double is above.
                                         LabelRunCase{{(int64_t{1} << 40) + 1, int64_t{1} << 44}, false},
                                         // A sixteenth and 2^-61: the double rounds to a sixteenth.
                                         LabelRunCase{{(int64_t{1} << 57) + 1, int64_t{1} << 61}, true}));

TEST(DrawingSegmentGrid, SpeedMarks) {
  Event speed;
  speed.bar = Fraction{2, 1};
  own_detail(speed).speed = 0.5;
  Score score = make_score({}, {speed});
  const std::string content = draw(score, Segment{0, 4});
  // The speed change at bar 2 gives a line across the lanes at 2912 - 2 × 720 = 1472, with its
  // text 2 inside the lanes' right edge (232) and 2 above the line.
  EXPECT_NE(content.find("<line x1=\"40\" y1=\"1472\" x2=\"232\" y2=\"1472\" class=\"speed-line\"/>"
                         "<text x=\"230\" y=\"1470\" class=\"speed-text\">0.5x</text>"),
            std::string::npos);
  // The speed text is the last element written.
  EXPECT_TRUE(content.ends_with("</text>"));
  // Only the five bar-count flags appear, so a speed event adds no event flag.
  EXPECT_EQ(count(content, "-flag\""), 5u);
}

struct BeatCase {
  Fraction length;
  std::vector<std::string> beat_ys;  // the beats of bar 0 in segment (0, 1)
};

class DrawingSegmentBeats : public testing::TestWithParam<BeatCase> {};

TEST_P(DrawingSegmentBeats, Positions) {
  Score score = make_score({}, {bar_length({0, 1}, GetParam().length)});
  const std::string content = draw(score, Segment{0, 1});
  const size_t per_bar = GetParam().beat_ys.size();
  // The content should hold twice the listed beat lines, two bars' worth.
  EXPECT_EQ(count(content, "beat-line"), 2 * per_bar);
  for (const std::string& y : GetParam().beat_ys)
    EXPECT_NE(content.find("y1=\"" + y + "\" x2=\"232\" y2=\"" + y + "\" class=\"beat-line\""), std::string::npos) << y;
}

INSTANTIATE_TEST_SUITE_P(Table, DrawingSegmentBeats,
                         testing::Values(BeatCase{{3, 1}, {"392", "212"}},         // 1.5 s bars
                                         BeatCase{{7, 2}, {"482", "302", "122"}},  // beats at 2/7, 4/7, 6/7
                                         BeatCase{{1, 1}, {}}, BeatCase{{1, 2}, {}}));

struct TickCase {
  const char* name;
  std::vector<Fraction> bars;
  Fraction bar_length;
  std::vector<std::string> labels;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class DrawingSegmentTicks : public testing::TestWithParam<TickCase> {};

TEST_P(DrawingSegmentTicks, Labels) {
  std::vector<Note> notes;
  // Each note is a one-lane tap at lane 2, so the only difference between rows is timing.
  for (Fraction bar : GetParam().bars) notes.push_back(tap(bar, 2, 1));
  Score score = make_score(notes, {bar_length({0, 1}, GetParam().bar_length)});
  const std::string content = draw(score, Segment{0, 4});
  std::vector<std::string> labels;
  for (size_t at = content.find("class=\"tick-text\">"); at != std::string::npos;
       at = content.find("class=\"tick-text\">", at + 1)) {
    // 18 is the length of class="tick-text">, so begin points at the label text.
    size_t begin = at + 18;
    labels.push_back(content.substr(begin, content.find('<', begin) - begin));
  }
  EXPECT_EQ(labels, GetParam().labels);
}

// In the rows before the last, each note's label is the gap to the next note or to the next bar
// line, whichever comes first, measured so that a quarter of a 4/4 bar is "/4" (a leading 1 is
// left out). For example, at 1/4 the next bar line is 3/4 away, and in a 3-beat bar a third of the
// bar is one beat, so "/4". Notes on the same bar share the same gap.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawingSegmentTicks,
    testing::Values(TickCase{"quarter_apart", {{0, 1}, {1, 4}}, {4, 1}, {"/4", "3/4"}},
                    TickCase{"three_eighths", {{0, 1}, {3, 8}}, {4, 1}, {"3/8", "5/8"}},
                    TickCase{"third_of_a_three_beat_bar", {{0, 1}, {1, 3}}, {3, 1}, {"/4", "/2"}},
                    TickCase{"same_bar_notes_share_the_gap", {{0, 1}, {0, 1}, {1, 2}}, {4, 1}, {"/2", "/2", "/2"}},
                    TickCase{"gap_over_a_bar_measures_to_bar_line", {{1, 4}, {3, 1}}, {4, 1}, {"3/4", "/1"}},
                    TickCase{"half_bar_across_bar_line", {{3, 4}, {3, 2}}, {4, 1}, {"/4", "/2"}},
                    // Parts past 64 bits before they are reduced: the long way.
                    TickCase{"denominators_of_2_to_62",
                             {{(int64_t{1} << 62) + 1, int64_t{1} << 62}, {(int64_t{1} << 62) + 3, int64_t{1} << 62}},
                             {4, 1},
                             {"/1"}}),
    [](const testing::TestParamInfo<TickCase>& row) { return std::string(row.param.name); });

TEST(DrawingSegmentTicks, UnlabelledAndHidden) {
  // A trace tap gets a short tick; a hidden tap a long one but no symbol.
  Score score = make_score({tap({0, 1}, 2, 1, 5), tap({1, 2}, 2, 1, 7)});
  const std::string content = draw(score, Segment{0, 4});
  // The trace tap at bar 0 gets an 8-unit tick (x 32 to 40).
  EXPECT_NE(content.find("<line x1=\"32\" y1=\"2912\" x2=\"40\" y2=\"2912\" class=\"tick-line\"/>"), std::string::npos);
  // The hidden tap at bar 1/2 (y 2912 - 360 = 2552) gets a 24-unit tick and its label.
  EXPECT_NE(content.find("<line x1=\"16\" y1=\"2552\" x2=\"40\" y2=\"2552\" class=\"tick-line\"/>"
                         "<text x=\"36\" y=\"2550\" class=\"tick-text\">/2</text>"),
            std::string::npos);
  // Only one of the two taps draws a symbol.
  EXPECT_EQ(count(content, "<use "), 1u);
  EXPECT_EQ(count(content, "notes_flick_arrow"), 0u);
}

TEST(DrawingSegmentMarks, RangeAndText) {
  DrawingOptions options;
  options.marks.push_back(RangeMark{"skill-duration", {2, 1}, {100, 1}});
  options.marks.push_back(RangeMark{"fever-duration", {-9, 1}, {-1, 1}});
  options.marks.push_back(TextMark{"skill-score", "+12.50%", {2, 1}});
  options.marks.push_back(TextMark{"skill-score", "late", {39, 10}});
  options.marks.push_back(TextMark{"skill-score", "early", {-1, 5}});
  Score score = make_score({});
  const std::string content = draw(score, Segment{0, 4}, options);
  // The skill range starts at bar 2 (y 1472) and is cut off at y -112 above the segment instead of
  // reaching bar 100.
  EXPECT_NE(content.find("<rect x=\"40\" y=\"-112\" width=\"192\" height=\"1584\" class=\"skill-duration\"/>"),
            std::string::npos);
  // A range lying wholly before the segment draws nothing.
  EXPECT_EQ(content.find("fever-duration"), std::string::npos);
  // A text mark sits 3 in from the drawing's right edge, rotated about its own point.
  EXPECT_NE(content.find(
                "<text x=\"269\" y=\"1472\" transform=\"rotate(-90, 269, 1472)\" class=\"skill-score\">+12.50%</text>"),
            std::string::npos);
  EXPECT_EQ(content.find(">late<"), std::string::npos);
  EXPECT_NE(content.find(">early<"), std::string::npos);
}

TEST(DrawingSegmentLyrics, RangeAndOrder) {
  Lyric lyric{{{"b<&>", {4, 1}}, {"early", {7, 2}}, {"a", {4, 1}}, {"far", {9, 1}}}};
  Score score = make_score({});
  const std::string first = draw(score, Segment{0, 4}, {}, &lyric);
  const std::string second = draw(score, Segment{4, 8}, {}, &lyric);
  // The words are written in the lyric's own order, not sorted by bar, with their text escaped for
  // XML. Each is placed at the lanes' right edge, 16 below its rotation point on the word's bar.
  EXPECT_NE(first.find(
                "<text x=\"232\" y=\"48\" transform=\"rotate(-90, 232, 32)\" class=\"lyric-text\">b&lt;&amp;&gt;</text>"
                "<text x=\"232\" y=\"408\" transform=\"rotate(-90, 232, 392)\" class=\"lyric-text\">early</text>"
                "<text x=\"232\" y=\"48\" transform=\"rotate(-90, 232, 32)\" class=\"lyric-text\">a</text>"),
            std::string::npos);
  // Three of the four words fall in the second segment's range.
  EXPECT_EQ(count(second, "lyric-text"), 3u);
  // The word at bar 9 lies beyond the first segment's range.
  EXPECT_EQ(count(first, ">far<"), 0u);
}

TEST(DrawingSegmentNotes, TapSymbol) {
  Score score = make_score({tap({1, 1}, 2, 3)});
  const std::string content = draw(score, Segment{0, 4});
  // The symbol is 64 wide for a 3-lane note, 8 past each side of its 48 units, and 28 tall,
  // centred on bar 1 at y 2192.
  EXPECT_NE(content.find("<use href=\"#notes-2-3\" x=\"32\" y=\"2178\" width=\"64\" height=\"28\"/>"),
            std::string::npos);
}

TEST(DrawingSegmentNotes, VisitRange) {
  Score score = make_score({tap({-1, 1}, 2, 1), tap({9, 2}, 3, 1), tap({5, 1}, 4, 1)});
  const std::string content = draw(score, Segment{0, 4});
  // Two of the three taps are drawn, and each gets its tick.
  EXPECT_EQ(count(content, "<use "), 2u);
  EXPECT_EQ(count(content, "tick-line"), 2u);
}

TEST(DrawingSegmentNotes, CriticalWideFlick) {
  Score score = make_score({tap({1, 1}, 2, 8, 2), flick({1, 1}, 2, 8, 1)});
  const std::string content = draw(score, Segment{0, 4});
  // A type-2 tap and a flick at the same place draw the critical symbol and the critical arrow.
  EXPECT_NE(content.find("href=\"#notes-0-8\""), std::string::npos);
  EXPECT_NE(content.find("/notes_flick_arrow_crtcl_06.png\""), std::string::npos);
}

TEST(DrawingSegmentNotes, FlickDirections) {
  Score score = make_score({flick({0, 1}, 2, 1, 4), flick({1, 1}, 2, 1, 3), flick({2, 1}, 2, 1, 2)});
  const std::string content = draw(score, Segment{0, 4});
  // The two diagonal flicks share one arrow image, and only one of them is mirrored.
  EXPECT_EQ(count(content, "notes_flick_arrow_01_diagonal.png"), 2u);
  EXPECT_EQ(count(content, "transform=\"scale(-1, 1)\""), 1u);
  // All three flicks use the same symbol.
  EXPECT_EQ(count(content, "href=\"#notes-3-1\""), 3u);
  // Arrows are written last created first: the up-left one precedes the up-right one.
  EXPECT_LT(content.find("_diagonal.png\" x=\"33\" y=\"2166\" width=\"21\" height=\"30\"/>"),
            content.find("scale(-1, 1)"));
  EXPECT_NE(
      content.find(
          "<image href=\"https://assets.vorlia.example/live/note/custom01/notes_flick_arrow_01_diagonal.png\" "
          "x=\"41\" y=\"2886\" width=\"21\" height=\"30\" transform-origin=\"52 0\" transform=\"scale(-1, 1)\"/>"),
      std::string::npos);
}

TEST(DrawingSegmentSlides, StraightBody) {
  Score score = make_score({slide({0, 1}, 2, 2, 1), slide({1, 1}, 2, 2, 2)});
  const std::string content = draw(score, Segment{0, 1});
  // Equal control points make the body straight, running from bar 0 (y 752) to bar 1 (y 32) and
  // inset 1 unit from the lane edges 40 and 72.
  EXPECT_NE(content.find("<path d=\"M41,752C41,752,41,32,41,32L71,32C71,32,71,752,71,752z\" class=\"slide\"/>"),
            std::string::npos);
  // The start and end points each draw the same symbol.
  EXPECT_EQ(count(content, "href=\"#notes-1-2\""), 2u);
}

TEST(DrawingSegmentSlides, EaseInAndGuide) {
  std::vector<Note> notes = {slide({0, 1}, 2, 2, 1), flick({0, 1}, 2, 2, 2), slide({1, 1}, 2, 2, 2)};
  Note guide_start = slide({0, 1}, 5, 1, 1, true);
  Note guide_end = slide({1, 1}, 5, 1, 2, true);
  guide_start.channel = 1;
  guide_end.channel = 1;
  notes.push_back(guide_start);
  notes.push_back(guide_end);
  Score score = make_score(notes);
  const std::string content = draw(score, Segment{0, 1});
  // The flick on the start point moves the first control point to the middle (y 392), bending the
  // body, while the end side stays straight.
  EXPECT_NE(content.find("<path d=\"M41,752C41,392,41,32,41,32L71,32C71,32,71,392,71,752z\" class=\"slide\"/>"),
            std::string::npos);
  // The guide on channel 1 draws as a decoration across lane 5 (x 88 to 104), with no 1-unit
  // inset.
  EXPECT_NE(content.find(
                "<path d=\"M88,752C88,752,88,32,88,32L104,32C104,32,104,752,104,752z\" class=\"decoration\"/>"),
            std::string::npos);
  // A guide point shows no symbol of its own.
  EXPECT_EQ(count(content, "<use "), 2u);
}

TEST(DrawingSegmentSlides, RelayDiamonds) {
  std::vector<Note> notes = {slide({0, 1}, 2, 2, 1), slide({1, 2}, 2, 2, 3), slide({3, 4}, 2, 2, 3), tap({3, 4}, 2, 2),
                             slide({1, 1}, 2, 2, 2)};
  Score score = make_score(notes);
  const std::string content = draw(score, Segment{0, 1});
  const std::string host = "https://assets.vorlia.example/live/note/custom01/";
  // Diamonds are 16 × 16 and centred between lanes 2 and 3 on bars 1/2 and 3/4, so the relay
  // carrying a tap still gets its diamond.
  EXPECT_NE(content.find("<image href=\"" + host +
                         "notes_long_among.png\" x=\"48\" y=\"384\" width=\"16\" height=\"16\"/>"
                         "<image href=\"" +
                         host + "notes_long_among.png\" x=\"48\" y=\"204\" width=\"16\" height=\"16\"/>"),
            std::string::npos);
  // The relay carrying a tap is passed over: two body pieces, not three.
  EXPECT_EQ(count(content, "C"), 4u);
}

TEST(DrawingSegmentSlides, CrossingSlideIsVisitedEverywhere) {
  // The slide runs from bar 1 to bar 9, so it crosses all three segments below.
  Score score = make_score({slide({1, 1}, 2, 2, 1), slide({9, 1}, 4, 2, 2)});
  for (Segment segment : {Segment{0, 4}, Segment{4, 8}, Segment{8, 12}}) {
    const std::string content = draw(score, segment);
    EXPECT_EQ(count(content, "class=\"slide\""), 1u) << segment.start;
    EXPECT_EQ(count(content, "tick-line"), 2u) << segment.start;
  }
}

TEST(DrawingSegmentSlides, CyclicChainEnds) {
  Score score = make_score({slide({0, 1}, 2, 2, 1), slide({1, 2}, 2, 2, 1)});
  // The end's links are made to point back to the start, so the drawing must still finish and
  // write a body.
  own_links(score, 1).next = 0;
  own_links(score, 1).head = 0;
  const std::string content = draw(score, Segment{0, 1});
  EXPECT_GE(count(content, "<path "), 1u);
}

TEST(DrawingSegmentSlides, EndlessChainOfStartsIsRefusedBeforeDrawing) {
  // 4,000 starts on one channel, four to a bar, none ending: every start's
  // body runs to the chain's end and every segment the chain crosses draws
  // them all, billions of curve pieces. Drawing them took half a minute to
  // reach the size limit.
  std::vector<Note> notes;
  // The fractions are k/4, four starts to a bar.
  for (int64_t k = 0; k < 4000; ++k) notes.push_back(slide(*new_fraction(k, 4), 2, 2, 1));
  Score score = make_score(notes);
  const DrawingOptions options;
  TimeCaches caches;
  // document_size alone detects the excess before any drawing takes place.
  auto size = document_size(score, caches, nullptr, options);
  ASSERT_FALSE(size.has_value());
  EXPECT_EQ(size.error().kind, ErrorKind::drawing_too_large);
  // render_svg reports the same error kind.
  auto svg = render_svg(score, caches, nullptr, options);
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error().kind, ErrorKind::drawing_too_large);
}

}  // namespace
