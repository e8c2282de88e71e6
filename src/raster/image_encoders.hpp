#pragma once

#include <expected>
#include <string>

#include "raster/raster.hpp"

namespace vorlia {

// Opaque pixels as cairo keeps an image surface: one native-endian 32-bit
// word a pixel, 0xAARRGGBB; the alpha byte is not read.
struct Pixels {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

// An 8-bit RGB PNG of the page, which serves as the encoder's scratch space:
// it no longer holds the picture afterwards.
std::expected<std::string, RasterError> encode_png(RasterPixels& page);

// A baseline JPEG with 4:2:0 chroma; quality 1 to 100.
std::expected<std::string, RasterError> encode_jpeg(const Pixels& pixels, int quality);

}  // namespace vorlia
