/*
 * Tests the drawing layout: segment_bars cutting a score's bars into columns, the limit on how far
 * a last note may lie, SegmentGeometry's default scale, layout_page placing columns side by side,
 * and text_width_bound with the header widths built on it. Scores come from tap_score, fed with
 * note bars and events. The expected numbers are those of default DrawingOptions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/layout.hpp"
#include "drawing/style_sheet.hpp"
#include "drawing/text_width.hpp"
#include "score/score.hpp"
#include "test_values.hpp"

using namespace vorlia;
using vorlia::test_values::tap_score;

namespace {

// Builds an event at a whole bar that carries only a section name.
Event section_at(int64_t bar, std::string section) {
  Event event;
  event.bar = fraction_from_int(bar);
  own_detail(event).section = std::move(section);
  return event;
}

struct SegmentationCase {
  const char* name;
  std::vector<Fraction> bars;
  std::vector<Event> events;
  std::vector<Segment> expected;
};

void PrintTo(const SegmentationCase& c, std::ostream* os) { *os << c.name; }

class DrawingSegmentation : public testing::TestWithParam<SegmentationCase> {};

// Only the start and end of each segment are compared, with fresh caches for each score.
TEST_P(DrawingSegmentation, Segments) {
  Score score = tap_score(GetParam().bars, GetParam().events);
  TimeCaches caches;
  auto segments = segment_bars(score, caches);
  ASSERT_TRUE(segments.has_value()) << segments.error().text;
  ASSERT_EQ(segments->size(), GetParam().expected.size());
  for (size_t k = 0; k < segments->size(); ++k) {
    EXPECT_EQ((*segments)[k].start, GetParam().expected[k].start) << k;
    EXPECT_EQ((*segments)[k].end, GetParam().expected[k].end) << k;
  }
}

// Builds an event at a whole bar that sets only sentence_length.
Event sentence_length_at(int64_t bar, int32_t length) {
  Event event;
  event.bar = fraction_from_int(bar);
  own_detail(event).sentence_length = length;
  return event;
}

// Columns are four bars wide by default and end at the last note's bar rounded up, but never
// before bar 1. So 29/4 ends at 8, 8 stays 8, and 17/2 opens [8, 9). A section change at bar 2
// cuts there and counting restarts, giving [2, 6) and [6, 10). sentence_length sets the width, and
// its change at bar 2 also cuts there.
INSTANTIATE_TEST_SUITE_P(
    Table, DrawingSegmentation,
    testing::Values(
        SegmentationCase{"no_notes", {}, {}, {}},
        SegmentationCase{"last_note_inside_bar_7", {{29, 4}}, {}, {{0, 4}, {4, 8}}},
        SegmentationCase{"last_note_on_bar_8", {{1, 1}, {8, 1}}, {}, {{0, 4}, {4, 8}}},
        SegmentationCase{"last_note_in_bar_8", {{17, 2}}, {}, {{0, 4}, {4, 8}, {8, 9}}},
        SegmentationCase{"section_changes_at_bar_2",
                         {{12, 1}},
                         {section_at(0, "A"), section_at(2, "B")},
                         {{0, 2}, {2, 6}, {6, 10}, {10, 12}}},
        SegmentationCase{"sentence_length_3", {{9, 1}}, {sentence_length_at(0, 3)}, {{0, 3}, {3, 6}, {6, 9}}},
        SegmentationCase{"sentence_length_changes",
                         {{9, 1}},
                         {sentence_length_at(0, 4), sentence_length_at(2, 3)},
                         {{0, 2}, {2, 5}, {5, 8}, {8, 9}}},
        // Every note at bar 0 still draws the first bar.
        SegmentationCase{"all_notes_at_bar_0", {{0, 1}, {0, 1}}, {}, {{0, 1}}},
        SegmentationCase{"all_notes_before_bar_0", {{-3, 1}}, {}, {{0, 1}}}),
    [](const testing::TestParamInfo<SegmentationCase>& row) { return std::string(row.param.name); });

// A last note at bar ten trillion is refused with chart_too_long and a message naming that bar and
// the limit.
TEST(DrawingSegmentationLimit, RefusesFarAwayNote) {
  Score score = tap_score({{1, 1}, {10'000'000'000'000, 1}});
  TimeCaches caches;
  auto segments = segment_bars(score, caches);
  ASSERT_FALSE(segments.has_value());
  EXPECT_EQ(segments.error().kind, ErrorKind::chart_too_long);
  EXPECT_EQ(segments.error().text,
            "chart is too long to draw: its last note lies at bar 10000000000000, beyond the limit of 100000 bars");
}

// A last note exactly at kMaxDrawingBars is drawn in kMaxDrawingBars / 4 columns. One at
// kMaxDrawingBars + 1/2 rounds up past the limit and is refused.
TEST(DrawingSegmentationLimit, LimitItselfIsDrawn) {
  Score at_limit = tap_score({{kMaxDrawingBars, 1}});
  TimeCaches at_limit_caches;
  auto segments = segment_bars(at_limit, at_limit_caches);
  ASSERT_TRUE(segments.has_value());
  EXPECT_EQ(segments->size(), size_t(kMaxDrawingBars / 4));
  EXPECT_EQ(segments->back().end, uint32_t(kMaxDrawingBars));

  Score past_limit = tap_score({{2 * kMaxDrawingBars + 1, 2}});
  TimeCaches past_limit_caches;
  EXPECT_FALSE(segment_bars(past_limit, past_limit_caches).has_value());
}

// At the defaults, bar 4 sits 32 pixels below the top and bar 0 sits 32 above the bottom of a
// 2944-pixel column. The four bars thus span 2880 pixels, 720 each, and bar 1/2 lies 360 above bar
// 0, at 2552. Later time is drawn higher.
TEST(DrawingSegmentGeometry, DefaultSizes) {
  Score score = tap_score({{4, 1}});
  DrawingOptions options;
  EXPECT_EQ(segment_width(options), 272.0);
  TimeCaches caches;
  SegmentGeometry geometry(score, caches, options, Segment{0, 4});
  EXPECT_EQ(geometry.height(), 2944.0);
  EXPECT_EQ(geometry.y_of(Fraction{4, 1}), 32.0);
  EXPECT_EQ(geometry.y_of(Fraction{0, 1}), 2912.0);
  EXPECT_EQ(geometry.y_of(Fraction{1, 2}), 2552.0);
}

// With no columns the page keeps only its margins: 80 wide and 320 high.
TEST(DrawingPageLayout, NoSegments) {
  PageLayout page = layout_page({}, {}, DrawingOptions{});
  EXPECT_EQ(page.width, 80);
  EXPECT_EQ(page.height, 320);
  EXPECT_EQ(page.chart_height, 0.0);
  EXPECT_TRUE(page.placements.empty());
}

// Columns of width 272 are placed 272 apart, the second at x = 312, and the page is 3 × 272 + 80 =
// 896 wide. Each column's bottom lines up with the tallest one's, and positions and heights round
// half to even, so 1000.5 becomes 1000.
TEST(DrawingPageLayout, BottomAligned) {
  const std::vector<double> widths = {272.0, 272.0, 272.0};
  const std::vector<double> heights = {2944.0, 1000.5, 2944.0};
  PageLayout page = layout_page(widths, heights, DrawingOptions{});
  EXPECT_EQ(page.width, 896);
  EXPECT_EQ(page.height, 2944 + 64 + 192 + 64);
  ASSERT_EQ(page.placements.size(), 3u);
  EXPECT_EQ(page.placements[1].x, 312);
  EXPECT_EQ(page.placements[1].y, 1976);  // 32 + 2944 - 1000.5, half-way rounded to even
  EXPECT_EQ(page.placements[1].height, 1000);
  EXPECT_EQ(page.placements[2].x, 584);
  EXPECT_EQ(page.placements[2].y, 32);
  EXPECT_EQ(page.placements[2].width, 272);
}

struct WidthCase {
  const char* name;
  std::string_view text;
  int64_t at_least;  // pixels at 96 pixels to the em
};

void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class DrawingTextWidth : public testing::TestWithParam<WidthCase> {};

// What the widest common faces draw at 96 pixels: DejaVu Sans Bold for the
// Latin and Cyrillic letters, the CJK faces' one em for the rest.
TEST_P(DrawingTextWidth, BoundsTheWidestFace) { EXPECT_GE(text_width_bound(GetParam().text, 96), GetParam().at_least); }

INSTANTIATE_TEST_SUITE_P(
    Texts, DrawingTextWidth,
    testing::Values(WidthCase{"capital_w", "WWWW", 4 * 106}, WidthCase{"small_m", "mmmm", 4 * 101},
                    WidthCase{"at_sign", "@@@@", 4 * 97}, WidthCase{"cyrillic", "\u0429\u0429", 2 * 128},
                    WidthCase{"ideographs", "\u706f\u7c60", 2 * 96}, WidthCase{"kana", "\u3042\u30ab", 2 * 96},
                    WidthCase{"fullwidth", "\uff37\uff29", 2 * 96}, WidthCase{"emoji", "\U0001f3b5", 120},
                    WidthCase{"three_em_dash", "\u2e3b", 3 * 96}),
    [](const testing::TestParamInfo<WidthCase>& row) { return std::string(row.param.name); });

// Each byte of a cut or stray sequence counts as a full em, at least 96 pixels at size 96.
TEST(DrawingTextWidth, BrokenUtf8CountsEveryByteAndReadsNoFurther) {
  // A sequence cut at the end of the text is read byte by byte.
  for (std::string_view cut : {"\xe3", "\xe3\x81", "\xf0\x9f\x8e", "\xff", "\x80"})
    EXPECT_GE(text_width_bound(cut, 96), int64_t(cut.size()) * 96) << cut.size();
  EXPECT_EQ(text_width_bound("", 96), 0);
}

// Sizes of zero or below give zero width; the largest size gives a positive width that still grows
// with the text's length.
TEST(DrawingTextWidth, FontSizesOutsideAnyPageSaturate) {
  EXPECT_EQ(text_width_bound("title", 0), 0);
  EXPECT_EQ(text_width_bound("title", -96), 0);
  const int64_t huge = text_width_bound("title", std::numeric_limits<int64_t>::max());
  EXPECT_GT(huge, text_width_bound("title", 96));
  EXPECT_GT(huge, 0);
  const std::string long_text(size_t(1) << 20, 'W');
  EXPECT_GT(text_width_bound(long_text, std::numeric_limits<int64_t>::max()), huge);
}

TEST(DrawingHeaderWidth, JacketSlotAndLongerLine) {
  const DrawingOptions options;
  // 352: the jacket slot with its margins; the text then needs its own
  // width and the jacket's margin on the right.
  EXPECT_EQ(header_text_x(options), 352);
  // With both lines empty, only the 80-pixel right margin is added, giving 432.
  EXPECT_EQ(header_page_width("", "", options), 352 + 80);
  const std::string title = "Lanterns over the River";
  const std::string subtitle = "EXPERT 26 Drawn by vorlia_scores_rs,Generated by Marrowlight";
  // The title is measured at its default font size of 96 and the subtitle at 48.
  EXPECT_EQ(header_page_width(title, "", options), 432 + text_width_bound(title, default_title_font_size()));
  EXPECT_EQ(header_page_width("", subtitle, options), 432 + text_width_bound(subtitle, default_subtitle_font_size()));
  // With both lines present, the wider one sets the page width.
  EXPECT_EQ(header_page_width(title, subtitle, options),
            std::max(header_page_width(title, "", options), header_page_width("", subtitle, options)));
}

TEST(DrawingHeaderWidth, DefaultSheetSizes) {
  EXPECT_EQ(default_title_font_size(), 96);
  EXPECT_EQ(default_subtitle_font_size(), 48);
}

}  // namespace
