#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "score/score.hpp"

namespace vorlia {

// Longest text of append_format_number, NaN and the infinities included.
inline constexpr uint64_t kFormatNumberBytes = 17;
// Longest decimal text of a 64-bit integer: "-9223372036854775808".
inline constexpr uint64_t kIntegerBytes = 20;
// Most bytes the XML writers make of one input byte: '"' as "&quot;".
inline constexpr uint64_t kEscapeGrowth = 6;

// Bytes of the pieces of constant text an element is written from.
constexpr uint64_t text_bytes(std::initializer_list<std::string_view> pieces) {
  uint64_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  return total;
}

// Bytes of the decimal text of `value`.
uint64_t integer_bytes(int64_t value) noexcept;

// One element's share of a document: constant bytes, integer coordinate
// texts, and input bytes that are written escaped.
struct ElementSize {
  uint64_t fixed = 0;
  uint64_t numbers = 0;
  uint64_t text = 0;

  ElementSize& operator+=(const ElementSize& other) noexcept;
};

// Document bytes added up element by element. `bound` takes every
// coordinate text at `digits` and every escaped byte at its worst, so it is
// never below the real size; `typical` takes the widths real charts show,
// for sizing the buffer. Both saturate instead of wrapping.
class SizeTally {
 public:
  explicit SizeTally(uint64_t digits) noexcept : digits_(digits) {}

  void add(const ElementSize& element, uint64_t count = 1) noexcept;
  // Text whose length is known exactly.
  void add_bytes(uint64_t bytes) noexcept;

  uint64_t bound() const noexcept { return bound_; }
  uint64_t typical() const noexcept { return typical_; }
  uint64_t digits() const noexcept { return digits_; }

 private:
  uint64_t digits_;
  uint64_t bound_ = 0;
  uint64_t typical_ = 0;
};

// Bytes enough for the integer text of any coordinate, width or height
// inside the given segments: every such value derives from the options, the
// note lanes and widths and the seconds of bars between the lowest and the
// highest drawn one. kIntegerBytes when the values are not finite or the
// seconds cannot be had.
uint64_t coordinate_digits(const Score& score, TimeCaches& caches, const DrawingOptions& options,
                           std::span<const Segment> segments);

}  // namespace vorlia
