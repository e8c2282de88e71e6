#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error/error_kind.hpp"
#include "raster/page_memory.hpp"

namespace vorlia {

enum class RasterFormat { png, jpeg };

// What a raster image needs besides the SVG document: the image format and
// the drawing options that locate note images and fonts.
struct RasterRequest {
  RasterFormat format = RasterFormat::png;
  int jpeg_quality = 90;  // 1 to 100
  std::string note_host;  // as the drawing wrote it into the image addresses
  std::string note_asset_extension;
  std::vector<std::string> font_paths;  // registered for the whole process
  std::vector<std::string> font_dirs;
  // librsvg's tree takes about thirty bytes for each byte of a drawing, so
  // long drawings are parsed and drawn this many bytes of segments at a time.
  size_t part_bytes = size_t(1) << 20;
  // Where to say, once each, what the drawing named but the image leaves out
  // or replaces: a missing note file or folder, a refused image, a font file
  // that cannot be read. Remote addresses are never read, by design, and go
  // unmentioned.
  std::vector<std::string>* notices = nullptr;
};

// Why a drawing gives no image (image_too_large, render_failed or
// encode_failed); `text` is the message for the caller.
struct RasterError {
  ErrorKind kind;
  std::string text;
};

// Cairo's image surfaces stop at 32767 pixels a side; PNG and JPEG accept more.
inline constexpr int64_t kMaxRasterSide = 32767;
// About 7 times the largest real chart's page; 1 GiB of pixels.
inline constexpr int64_t kMaxRasterPixels = int64_t(1) << 28;

// A drawing's page, unencoded, as cairo draws it: one native-endian 32-bit
// word a pixel, 0xAARRGGBB with every alpha 0xFF (so premultiplied and not
// alike), that is B, G, R, A in memory on a little-endian machine. The rows
// follow each other with no gap: `stride` is always width * 4.
struct RasterPixels {
  PageMemory data;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

// The page that rasterize() encodes, one pixel per SVG unit, over white;
// `request.format` and `jpeg_quality` play no part.
std::expected<RasterPixels, RasterError> rasterize_pixels(std::string_view svg, const RasterRequest& request);

// A drawing's SVG document as PNG or JPEG bytes, one pixel per SVG unit,
// composited over white. Note images come from `note_host` when it is a
// local folder or file: URL, otherwise (or when one is missing) from the
// built-in note art; a jacket from a local file or a data: address. Nothing
// is fetched from the network.
std::expected<std::string, RasterError> rasterize(std::string_view svg, const RasterRequest& request);

// The JPEG quality of a requested value: above 100 counts as 100, 0 as 1.
int jpeg_quality_of(uint8_t requested) noexcept;

}  // namespace vorlia
