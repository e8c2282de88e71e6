#include <png.h>

#include <bit>
#include <csetjmp>

#include "raster/image_encoders.hpp"

namespace vorlia {

namespace {

// Fast settings: drawings are large flat areas, which compress well even so,
// and the encoder otherwise takes a third of a PNG's time. One filter, "up",
// suits the vertical lanes and columns and saves trying all five per row.
constexpr int kCompressionLevel = 3;

struct PngOutput {
  std::string* bytes;
  bool failed = false;
  char message[256] = "";
};

void append_bytes(png_structp png, png_bytep data, size_t length) noexcept {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (output->failed) return;
  try {
    output->bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    // libpng is C: nothing may unwind through it; the row loop sees the flag.
    output->failed = true;
  }
}

void flush_nothing(png_structp) noexcept {}

void report_error(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  size_t i = 0;
  for (; message[i] != '\0' && i + 1 < sizeof output->message; ++i) output->message[i] = message[i];
  output->message[i] = '\0';
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) noexcept {}

// Nothing with a destructor lives in this frame: libpng leaves it with longjmp.
bool write_rows(png_structp png, png_infop info, const Pixels& pixels, PngOutput* output) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, output, append_bytes, flush_nothing);
  png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  for (int y = 0; y < pixels.height && !output->failed; ++y)
    png_write_row(png, pixels.data + ptrdiff_t(y) * pixels.stride);
  if (!output->failed) png_write_end(png, nullptr);
  return !output->failed;
}

}  // namespace

std::expected<std::string, RasterError> encode_png(const Pixels& pixels) {
  std::string bytes;
  bytes.reserve(size_t(pixels.stride) * size_t(pixels.height) / 16 + 4096);
  PngOutput output{&bytes};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, report_error, ignore_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && write_rows(png, info, pixels, &output);
  png_destroy_write_struct(&png, &info);
  if (!written) {
    std::string text = "PNG encoding failed: ";
    text += output.failed ? "out of memory" : output.message[0] != '\0' ? output.message : "libpng refused";
    return std::unexpected(RasterError{ErrorKind::encode_failed, std::move(text)});
  }
  return bytes;
}

}  // namespace vorlia
