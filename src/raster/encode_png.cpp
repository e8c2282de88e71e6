#include <libdeflate.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "raster/image_encoders.hpp"
#include "raster/page_deflate.hpp"

namespace vorlia {

namespace {

// PNG's "up" filter: it suits the vertical lanes and columns of a drawing,
// and one filter for every row saves trying all five.
constexpr unsigned char kFilterUp = 2;
// Images that live for one drawing and are read once are not worth packing.
constexpr int kStoredLevel = 0;
constexpr size_t kMaxChunkBytes = 0x7FFFFFFF;
constexpr unsigned char kColourRgb = 2;
constexpr unsigned char kColourRgba = 6;

struct CompressorRelease {
  void operator()(libdeflate_compressor* compressor) const noexcept { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorRelease>;

// One per thread, kept.
libdeflate_compressor* thread_stored_compressor() {
  thread_local Compressor compressor(libdeflate_alloc_compressor(kStoredLevel));
  return compressor.get();
}

void put_u32(char* at, uint32_t value) {
  at[0] = char(value >> 24);
  at[1] = char(value >> 16);
  at[2] = char(value >> 8);
  at[3] = char(value);
}

// A chunk's length and type at `at`, its data after them; the CRC is appended.
void close_chunk(std::string& out, size_t at) {
  const size_t length = out.size() - at - 8;
  put_u32(out.data() + at, uint32_t(length));
  const uint32_t crc = libdeflate_crc32(0, out.data() + at + 4, length + 4);
  std::array<char, 4> crc_bytes{};
  put_u32(crc_bytes.data(), crc);
  out.append(crc_bytes.data(), crc_bytes.size());
}

void open_chunk(std::string& out, std::string_view type) {
  out.append(4, '\0');
  out += type;
}

// Each row as RGB behind its filter byte, minus the row above, written over
// the page from its start: a filtered row (3 bytes a pixel and one more) ends
// before the next page row (4 bytes a pixel) begins, so nothing is
// overwritten before it is read.
void filter_rows_in_place(RasterPixels& page) {
  const size_t row_bytes = size_t(page.width) * 3;
  std::unique_ptr<unsigned char[]> rows(new unsigned char[2 * row_bytes]());
  unsigned char* above = rows.get();
  unsigned char* current = above + row_bytes;
  unsigned char* out = page.data.get();
  for (size_t y = 0; y < size_t(page.height); ++y) {
    const unsigned char* source = page.data.get() + y * size_t(page.stride);
    for (size_t k = 0; k < row_bytes; k += 3, source += 4) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, source, 4);
      current[k] = static_cast<unsigned char>(pixel >> 16);
      current[k + 1] = static_cast<unsigned char>(pixel >> 8);
      current[k + 2] = static_cast<unsigned char>(pixel);
    }
    *out++ = kFilterUp;
    for (size_t k = 0; k < row_bytes; ++k) out[k] = static_cast<unsigned char>(current[k] - above[k]);
    out += row_bytes;
    std::swap(above, current);
  }
}

RasterError encode_error(std::string_view why) {
  std::string text = "PNG encoding failed: ";
  text += why;
  return RasterError{ErrorKind::encode_failed, std::move(text)};
}

// The PNG file whose image data `write_stream` appends: the zlib stream of
// its rows, each behind its filter byte.
template <class WriteStream>
std::expected<std::string, RasterError> png_file(int width, int height, unsigned char colour_type, size_t stream_bytes,
                                                 WriteStream write_stream) {
  std::string out;
  out.reserve(64 + stream_bytes);
  out += "\x89PNG\r\n\x1a\n";
  open_chunk(out, "IHDR");
  std::array<char, 13> header{};
  put_u32(header.data(), uint32_t(width));
  put_u32(header.data() + 4, uint32_t(height));
  header[8] = 8;  // bits per channel
  header[9] = char(colour_type);
  out.append(header.data(), header.size());
  close_chunk(out, 8);

  const size_t data_chunk = out.size();
  open_chunk(out, "IDAT");
  if (!write_stream(out)) return std::unexpected(encode_error("out of memory"));
  if (out.size() - data_chunk - 8 > kMaxChunkBytes) return std::unexpected(encode_error("the image is too large"));
  close_chunk(out, data_chunk);
  const size_t end_chunk = out.size();
  open_chunk(out, "IEND");
  close_chunk(out, end_chunk);
  return out;
}

}  // namespace

std::expected<std::string, RasterError> encode_png(RasterPixels& page) {
  if (page.width < 1 || page.height < 1 || page.stride != page.width * 4)
    return std::unexpected(encode_error("the page is empty or has gaps between its rows"));
  filter_rows_in_place(page);
  const std::span<const unsigned char> rows(page.data.get(), (size_t(page.width) * 3 + 1) * size_t(page.height));
  return png_file(page.width, page.height, kColourRgb, rows.size() / 16, [&](std::string& out) {
    append_page_zlib(out, rows);
    return true;
  });
}

std::expected<std::string, RasterError> encode_png_rgba(const Pixels& pixels) {
  if (pixels.width < 1 || pixels.height < 1) return std::unexpected(encode_error("the image is empty"));
  const size_t row_bytes = size_t(pixels.width) * 4 + 1;
  std::string rows(row_bytes * size_t(pixels.height), '\0');
  for (size_t y = 0; y < size_t(pixels.height); ++y) {
    const unsigned char* source = pixels.data + y * size_t(pixels.stride);
    char* row = rows.data() + y * row_bytes + 1;  // filter byte 0: none
    for (size_t x = 0; x < size_t(pixels.width); ++x, source += 4, row += 4) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, source, 4);
      const uint32_t alpha = pixel >> 24;
      if (alpha == 0) continue;
      // Rounded as cairo's own PNG writer rounds.
      for (int c = 0; c < 3; ++c) row[c] = char((((pixel >> (16 - 8 * c)) & 0xFF) * 255 + alpha / 2) / alpha);
      row[3] = char(alpha);
    }
  }
  libdeflate_compressor* compressor = thread_stored_compressor();
  const size_t bound = compressor == nullptr ? 0 : libdeflate_zlib_compress_bound(compressor, rows.size());
  return png_file(pixels.width, pixels.height, kColourRgba, bound, [&](std::string& out) {
    if (compressor == nullptr) return false;
    const size_t at = out.size();
    size_t compressed = 0;
    out.resize_and_overwrite(at + bound, [&](char* data, size_t) {
      compressed = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), data + at, bound);
      return at + compressed;
    });
    return compressed != 0;
  });
}

}  // namespace vorlia
