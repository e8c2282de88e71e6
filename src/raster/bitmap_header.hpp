#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlia {

// What a PNG, JPEG, GIF or WebP file states about its size before anything
// is decoded. A decoder sizes its buffers from these fields, so they are
// read from every place it may take them: PNG's IHDR and each APNG frame,
// every JPEG frame header, GIF's logical screen and every frame descriptor,
// WebP's canvas, each animation frame and each bitstream.
struct BitmapHeader {
  std::string_view extension;  // "png", "jpg", "gif" or "webp"
  uint32_t width = 0;          // the image as shown
  uint32_t height = 0;
  uint64_t largest_side = 0;    // over the image and every frame it holds
  uint64_t largest_pixels = 0;  // the largest area a decoder may allocate
  // A progressive JPEG's decoder passes over its coefficients once a scan.
  uint32_t scans = 0;
};

// The header of a bitmap file, or nothing when the bytes are not one of
// those formats or their header is cut short or states a zero size.
std::optional<BitmapHeader> bitmap_header(std::string_view bytes);

}  // namespace vorlia
