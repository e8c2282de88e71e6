#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlia {

// An address's text with each %XX decoded; a '%' not followed by two hex
// digits stays as it is, as browsers read it. Nothing once the result would
// pass `max_bytes`.
std::optional<std::string> percent_decoded(std::string_view text, size_t max_bytes);

// The file an image address names when it is a local path or a file: URL;
// nothing for an address with any other scheme (http:, data:, ...).
std::optional<std::string> local_file_path(std::string_view address);

// Note images and jackets are small; a larger file, or anything that is not
// a regular file (a FIFO, a device), is not read.
inline constexpr size_t kMaxImageFileBytes = size_t(32) << 20;

// The bytes of a regular file of at most kMaxImageFileBytes.
std::optional<std::string> read_image_file(const std::string& path);

// What an image is drawn as, which sets how large it may be decoded.
enum class ImageRole { note, jacket };

// Decoded-size limits, read from the file's header before anything is
// decoded: note images are about 118 × 62, so a note image may hold 140
// times that; a jacket, 4096 × 4096. No side may pass kMaxImageSide, and a
// progressive JPEG may take at most kMaxJpegScans passes over its pixels.
inline constexpr uint64_t kMaxNoteImagePixels = uint64_t(1) << 20;
inline constexpr uint64_t kMaxJacketPixels = uint64_t(1) << 24;
inline constexpr uint64_t kMaxImageSide = 16384;
inline constexpr uint32_t kMaxJpegScans = 64;

// An image as the rasteriser reads it: bitmap bytes, their file extension
// and the image's own size.
struct LoadedImage {
  std::string bytes;
  std::string_view extension;
  double width = 0.0;
  double height = 0.0;
};

// PNG, JPEG, GIF or WebP bytes whose header states a size within the
// role's limits, or SVG within svg_image_cost's limits that librsvg reads
// (drawn into a PNG); nothing for anything else.
std::optional<LoadedImage> load_image(std::string_view bytes, ImageRole role);

}  // namespace vorlia
