#pragma once

#include <expected>
#include <string>

#include "raster/raster.hpp"

namespace vorlia {

// Pixels as cairo keeps an image surface: one native-endian 32-bit word a
// pixel, 0xAARRGGBB, premultiplied; only encode_png_rgba reads the alpha.
struct Pixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

// An 8-bit RGB PNG of the page, which serves as the encoder's scratch space:
// it no longer holds the picture afterwards.
std::expected<std::string, RasterError> encode_png(RasterPixels& page);

// An 8-bit RGBA PNG, stored rather than packed, of premultiplied pixels in
// the same layout whose alpha is read: as cairo's PNG writer gives them.
std::expected<std::string, RasterError> encode_png_rgba(const Pixels& pixels);

// A baseline JPEG with 4:2:0 chroma; quality 1 to 100.
std::expected<std::string, RasterError> encode_jpeg(const Pixels& pixels, int quality);

}  // namespace vorlia
