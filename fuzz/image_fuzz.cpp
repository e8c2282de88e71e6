// Image loader: the input is the bytes of an image file (PNG, JPEG, GIF,
// WebP or SVG). As a note image and as a jacket it is refused, or loaded
// with a size its header states within the role's limits; what loads as a
// jacket is then drawn by the rasteriser on a small page, where a decoded
// size past the limits would end the run at the fuzzer's allocation limit.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_checks.hpp"
#include "raster/bitmap_header.hpp"
#include "raster/image_source.hpp"
#include "raster/raster.hpp"
#include "raster/svg_image_check.hpp"

namespace {

using namespace vorlia;

void check_loaded(std::string_view bytes, ImageRole role) {
  const std::optional<LoadedImage> image = load_image(bytes, role);
  if (!image) return;
  fuzz::require(image->width > 0 && image->height > 0, "a loaded image has no size");
  if (const std::optional<BitmapHeader> header = bitmap_header(bytes)) {
    const uint64_t limit = role == ImageRole::note ? kMaxNoteImagePixels : kMaxJacketPixels;
    fuzz::require(header->largest_pixels <= limit && header->largest_side <= kMaxImageSide,
                  "an image past its decoded-size limit was loaded");
    fuzz::require(image->bytes == bytes, "a bitmap was not passed on as it is");
  } else {
    fuzz::require(svg_image_cost(bytes).has_value(), "an SVG image the check refuses was loaded");
  }
}

// One file a process, rewritten for every input.
const std::string& image_path() {
  static const std::string path = [] {
    std::string pattern = "/tmp/vorlia-image-fuzz-XXXXXX";
    const int file = ::mkstemp(pattern.data());
    if (file < 0) fuzz::fail("no temporary file");
    ::close(file);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_loaded(bytes, ImageRole::note);
  check_loaded(bytes, ImageRole::jacket);
  if (!load_image(bytes, ImageRole::jacket)) return 0;
  std::ofstream(image_path(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  const std::string document = "<svg width=\"48\" height=\"32\"><defs></defs><image href=\"" + image_path() +
                               "\" x=\"0\" y=\"0\" width=\"48\" height=\"32\"/></svg>";
  RasterRequest request;
  const std::expected<std::string, RasterError> png = rasterize(document, request);
  fuzz::require(png.has_value(), "a small page with a loaded image was not drawn");
  return 0;
}
