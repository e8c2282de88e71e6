#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/options.hpp"
#include "score/score.hpp"
#include "score/timeline.hpp"

namespace vorlia {

// Bars `start` to `end` drawn as one column; its first bar at the bottom.
struct Segment {
  uint32_t start = 0;
  uint32_t end = 0;

  friend bool operator==(const Segment&, const Segment&) = default;
};

// Cuts the chart into columns of `sentence_length` bars, early where the
// section label or the sentence length changes. Refuses charts whose last
// note lies beyond kMaxDrawingBars.
std::expected<std::vector<Segment>, DrawError> segment_bars(const Score& score, TimeCaches& caches);

// The state in force at a bar, looked up without copying it.
const Event& state_in_force(const std::vector<TimelineEntry>& timeline, Fraction bar);

// Width of every segment: lanes plus a margin on both sides.
double segment_width(const DrawingOptions& options) noexcept;
double lanes_width(const DrawingOptions& options) noexcept;
double segment_height(const Score& score, TimeCaches& caches, const DrawingOptions& options, Segment segment);

// Vertical positions inside one segment: time runs upward.
class SegmentGeometry {
 public:
  SegmentGeometry(const Score& score, TimeCaches& caches, const DrawingOptions& options, Segment segment);
  double y_of(Fraction bar) const { return y_at(time_seconds(*score_, *caches_, bar)); }
  double y_at(double seconds) const noexcept { return (end_seconds_ - seconds) * time_height_ + margin_y_; }
  double height() const noexcept { return height_; }

 private:
  const Score* score_;
  TimeCaches* caches_;
  double time_height_;
  double margin_y_;
  double end_seconds_;
  double height_;
};

struct Placement {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
};

struct PageLayout {
  int64_t width = 0;
  int64_t height = 0;
  double chart_height = 0.0;  // H: the tallest segment
  std::vector<Placement> placements;
};

// Where the header's texts start: right of the jacket slot.
int64_t header_text_x(const DrawingOptions& options) noexcept;

// The page width that holds the jacket slot and both header lines, at the
// default sheet's font sizes, with the jacket's margin on the right too.
int64_t header_page_width(std::string_view title, std::string_view subtitle, const DrawingOptions& options) noexcept;

// Places segments of the given widths and heights side by side,
// bottom-aligned, and sizes the page around them and the header band.
PageLayout layout_page(std::span<const double> widths, std::span<const double> heights, const DrawingOptions& options);

}  // namespace vorlia
