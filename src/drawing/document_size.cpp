#include "drawing/document_size.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "score/score_events.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

// Coordinate texts in real charts: two or three digits across, up to four
// down a segment.
constexpr uint64_t kTypicalDigits = 4;

uint64_t saturating_add(uint64_t a, uint64_t b) noexcept {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

uint64_t saturating_mul(uint64_t a, uint64_t b) noexcept {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

uint64_t element_bytes(const ElementSize& element, uint64_t digits, uint64_t escape) noexcept {
  return saturating_add(saturating_add(element.fixed, saturating_mul(element.numbers, digits)),
                        saturating_mul(element.text, escape));
}

// NaN stays NaN, so that an unusable value reaches the final check.
double wider(double a, double b) noexcept {
  return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : std::max(a, b);
}

}  // namespace

uint64_t integer_bytes(int64_t value) noexcept {
  uint64_t bytes = value < 0 ? 2 : 1;
  // The magnitude as unsigned: -INT64_MIN has no int64_t form.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  while (magnitude >= 10) {
    magnitude /= 10;
    ++bytes;
  }
  return bytes;
}

ElementSize& ElementSize::operator+=(const ElementSize& other) noexcept {
  fixed = saturating_add(fixed, other.fixed);
  numbers = saturating_add(numbers, other.numbers);
  text = saturating_add(text, other.text);
  return *this;
}

void SizeTally::add(const ElementSize& element, uint64_t count) noexcept {
  bound_ = saturating_add(bound_, saturating_mul(element_bytes(element, digits_, kEscapeGrowth), count));
  const uint64_t typical = element_bytes(element, std::min(digits_, kTypicalDigits), 1);
  typical_ = saturating_add(typical_, saturating_mul(typical, count));
}

void SizeTally::add_bytes(uint64_t bytes) noexcept {
  bound_ = saturating_add(bound_, bytes);
  typical_ = saturating_add(typical_, bytes);
}

uint64_t coordinate_digits(const Score& score, TimeCaches& caches, const DrawingOptions& options,
                           std::span<const Segment> segments) {
  // Labels and lyrics reach one bar past a segment on either side.
  Fraction low{-1, 1};
  Fraction high{1, 1};
  for (Segment segment : segments) high = std::max(high, fraction_from_int(int64_t(segment.end) + 1));
  double lanes = 0.0;
  double widths = 0.0;
  for (const Note& note : score.notes) {
    low = std::min(low, note.bar);
    high = std::max(high, note.bar);
    lanes = std::max(lanes, std::fabs(double(note.lane)));
    widths = std::max(widths, std::fabs(double(note.width)));
  }
  for (const Event& event : score_events(score)) {
    low = std::min(low, event.bar);
    high = std::max(high, event.bar);
  }
  // Seconds run straight between the tempo and bar length changes, so the
  // farthest lie at the ends or at a change; a second more covers rounding.
  double seconds = 0.0;
  try {
    seconds = std::max(std::fabs(time_seconds(score, caches, low)), std::fabs(time_seconds(score, caches, high)));
    for (const TimelineEntry& entry : build_timeline(score, caches))
      seconds = wider(seconds, std::fabs(time_seconds(score, caches, entry.state.bar)));
  } catch (const FractionError&) {
    return kIntegerBytes;
  }
  seconds += 1.0;

  const double lane_width = std::fabs(double(options.lane_width));
  const double note_size = std::fabs(double(options.note_size));
  const double arrow = std::fabs(double(options.flick_arrow_size));
  // Across: margins, lanes, note extents, slide insets, arrows and ticks.
  const double across = 2.0 * std::fabs(double(options.margin_x)) +
                        (lanes + widths + std::fabs(double(options.lane_count)) + 4.0) * lane_width +
                        std::fabs(options.slide_inset) + 3.0 * arrow + note_size +
                        std::fabs(double(options.long_tick_length)) + std::fabs(double(options.short_tick_length)) +
                        16.0;
  // Down: the distance between two drawn bars, margins, and what elements
  // set off from their bar.
  const double down = 2.0 * seconds * std::fabs(options.time_height) + 2.0 * std::fabs(double(options.margin_y)) +
                      2.0 * lane_width + note_size + 3.0 * arrow + 16.0;
  const double largest = wider(across, down);
  if (!(largest < 1e17)) return kIntegerBytes;
  // Rounding may add one; a minus sign takes a byte.
  return integer_bytes(static_cast<int64_t>(largest) + 1) + 1;
}

}  // namespace vorlia
