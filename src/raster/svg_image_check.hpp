#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlia {

// Limits on an SVG image (note art or a jacket) before it is drawn: note art
// is a few elements a few KiB long, and nothing in it needs to cost more
// than its text.
inline constexpr size_t kMaxSvgImageBytes = size_t(1) << 20;
inline constexpr uint64_t kMaxSvgImageElements = 10'000;  // with every reference expanded
inline constexpr uint32_t kMaxSvgImageDepth = 32;         // each level may hold a layer of the bitmap's size

// What drawing an SVG image costs: how many elements it draws once every
// reference (<use>, href, url(#...)) is expanded, and how deeply they nest.
struct SvgImageCost {
  uint64_t elements = 0;
  uint32_t depth = 0;
};

// The cost of an SVG image, or nothing when it is refused: past the limits
// above, or using what note art never needs and what may cost far more than
// its text: entity declarations or a document type with its own
// declarations, filters, dashed strokes, any reference other than to an
// element of its own ("#id"), so no embedded or external images or
// documents, style sheets that refer to anything, escaped characters in
// attribute values and style sheets, reference cycles and ids given twice;
// or text that is not well formed.
std::optional<SvgImageCost> svg_image_cost(std::string_view text);

}  // namespace vorlia
