/*
 * Lays a chart out as columns of bars placed side by side. segment_bars cuts the bars into
 * segments from the timeline's section and sentence-length states. The width and height helpers
 * size each segment from the options and the seconds at its end bars. SegmentGeometry maps times
 * to y positions inside one segment, and layout_page places the segments bottom-aligned on a page
 * sized to hold them and a header band. TimeCaches is passed in and shared by every time lookup.
 */
#include "drawing/layout.hpp"

#include <algorithm>
#include <string>

#include "drawing/number_text.hpp"
#include "drawing/style_sheet.hpp"
#include "drawing/text_width.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

// A state with no sentence length set counts as four bars.
int32_t sentence_length_of(const Event& state) noexcept { return detail_of(state).sentence_length.value_or(4); }

}  // namespace

const Event& state_in_force(const std::vector<TimelineEntry>& timeline, Fraction bar) {
  // Finds the last entry at or before `bar`; a bar before the first entry gets the first entry's
  // state.
  auto it = std::upper_bound(timeline.begin(), timeline.end(), bar,
                             [](Fraction b, const TimelineEntry& entry) { return b < entry.state.bar; });
  return it == timeline.begin() ? it->state : (it - 1)->state;
}

std::expected<std::vector<Segment>, DrawError> segment_bars(const Score& score, TimeCaches& caches) {
  std::vector<Segment> segments;
  if (score.active_notes.empty()) return segments;
  if (score.active_notes.back() >= score.notes.size())
    return std::unexpected(
        DrawError{ErrorKind::broken_score, "broken score: an active note index lies outside the notes"});
  // The last active note sets how far the chart is drawn.
  const Fraction last_bar = score.notes[score.active_notes.back()].bar;
  int64_t last = fraction_floor(last_bar);
  // A bar that is not whole rounds up: 9/2 gives floor 4, then 5.
  if (last_bar.denominator != 1) ++last;
  if (last > kMaxDrawingBars)
    return std::unexpected(DrawError{ErrorKind::chart_too_long,
                                     "chart is too long to draw: its last note lies at bar " + std::to_string(last) +
                                         ", beyond the limit of " + std::to_string(kMaxDrawingBars) + " bars"});
  // A chart whose notes all lie at bar 0 still shows its first bar.
  last = std::max<int64_t>(last, 1);

  const std::vector<TimelineEntry>& timeline = build_timeline(score, caches);
  // previous holds every state merged through bar i−1, starting from the defaults, so each bar is
  // compared with what was in force just before it.
  Event previous = default_state();
  int64_t cut = 0;
  for (int64_t i = 0; i <= last; ++i) {
    const Event& current = state_in_force(timeline, fraction_from_int(i));
    // Bar `cut` opens the current segment and is never a cut itself, so every segment spans at
    // least one bar.
    if (i != cut) {
      const int32_t length = sentence_length_of(current);
      if (detail_of(current).section != detail_of(previous).section || length != sentence_length_of(previous) ||
          i == last || i == cut + length) {
        segments.push_back(Segment{static_cast<uint32_t>(cut), static_cast<uint32_t>(i)});
        cut = i;
      }
    }
    merge_event(previous, current);
  }
  return segments;
}

double lanes_width(const DrawingOptions& options) noexcept {
  return double(options.lane_count) * double(options.lane_width);
}

double segment_width(const DrawingOptions& options) noexcept {
  return 2.0 * double(options.margin_x) + lanes_width(options);
}

double segment_height(const Score& score, TimeCaches& caches, const DrawingOptions& options, Segment segment) {
  // The seconds between the segment's end bars times time_height, plus margin_y above and below.
  return (time_seconds(score, caches, fraction_from_int(segment.end)) -
          time_seconds(score, caches, fraction_from_int(segment.start))) *
             options.time_height +
         2.0 * double(options.margin_y);
}

// Works out the end seconds and the height once. y_of later reads the score and caches through the
// stored pointers, so both must outlive the geometry.
SegmentGeometry::SegmentGeometry(const Score& score, TimeCaches& caches, const DrawingOptions& options, Segment segment)
    : score_(&score),
      caches_(&caches),
      time_height_(options.time_height),
      margin_y_(double(options.margin_y)),
      end_seconds_(time_seconds(score, caches, fraction_from_int(segment.end))),
      height_(segment_height(score, caches, options, segment)) {}

int64_t header_text_x(const DrawingOptions& options) noexcept {
  return int64_t(options.meta_height) + 4 * int64_t(options.margin_x);
}

int64_t header_page_width(std::string_view title, std::string_view subtitle, const DrawingOptions& options) noexcept {
  // The wider of the two header lines sets the text width.
  const int64_t text = std::max(text_width_bound(title, default_title_font_size()),
                                text_width_bound(subtitle, default_subtitle_font_size()));
  return header_text_x(options) + text + 2 * int64_t(options.margin_x);
}

PageLayout layout_page(std::span<const double> widths, std::span<const double> heights, const DrawingOptions& options) {
  PageLayout page;
  double total_width = 0.0;
  for (double width : widths) total_width += width;
  // chart_height is the tallest segment, and it stays 0 when there are no heights.
  if (!heights.empty()) page.chart_height = *std::max_element(heights.begin(), heights.end());
  const double margin_x = options.margin_x;
  const double margin_y = options.margin_y;
  page.width = round_even(total_width + 2.0 * margin_x);
  // The chart with margin_y above and below it, then the header band with two more margins.
  page.height = round_even(page.chart_height + 2.0 * margin_y + double(options.meta_height) + 2.0 * margin_y);
  page.placements.reserve(widths.size());
  double left = 0.0;
  // Each segment starts where the previous ones end, and its top is lowered by how much shorter it
  // is than the tallest, so all bottoms line up. With widths 100 and 100, heights 300 and 200,
  // margin_x 10 and margin_y 20, x is 10 and 110, y is 20 and 120, and the page is 220 wide.
  for (size_t k = 0; k < widths.size() && k < heights.size(); ++k) {
    page.placements.push_back(Placement{round_even(margin_x + left),
                                        round_even(margin_y + page.chart_height - heights[k]), round_even(widths[k]),
                                        round_even(heights[k])});
    left += widths[k];
  }
  return page;
}

}  // namespace vorlia
