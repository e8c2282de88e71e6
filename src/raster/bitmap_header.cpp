#include "raster/bitmap_header.hpp"

#include <algorithm>
#include <limits>

namespace vorlia {

namespace {

// `count` bytes from `at`; the caller has checked that they are there.
uint32_t big_endian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint32_t little_endian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

uint64_t area(uint64_t width, uint64_t height) {
  if (width != 0 && height > std::numeric_limits<uint64_t>::max() / width) return std::numeric_limits<uint64_t>::max();
  return width * height;
}

// A frame that reaches `right` × `bottom`: a decoder may allocate that much.
void take_frame(BitmapHeader& header, uint64_t right, uint64_t bottom) {
  header.largest_side = std::max({header.largest_side, right, bottom});
  header.largest_pixels = std::max(header.largest_pixels, area(right, bottom));
}

void set_size(BitmapHeader& header, uint32_t width, uint32_t height) {
  header.width = width;
  header.height = height;
  take_frame(header, width, height);
}

BitmapHeader png_header(std::string_view bytes) {
  BitmapHeader header{.extension = "png"};
  if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return header;
  set_size(header, big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
  // Chunks: length, type, data, check. An APNG frame control states a
  // frame's size and place of its own.
  for (size_t at = 8; bytes.size() - at >= 12;) {
    const size_t length = big_endian(bytes, at, 4);
    const std::string_view type = bytes.substr(at + 4, 4);
    const size_t data = at + 8;
    if (type == "IEND" || length > bytes.size() - data - 4) break;
    if (type == "fcTL" && length >= 20)
      take_frame(header, uint64_t(big_endian(bytes, data + 12, 4)) + big_endian(bytes, data + 4, 4),
                 uint64_t(big_endian(bytes, data + 16, 4)) + big_endian(bytes, data + 8, 4));
    at = data + length + 4;
  }
  return header;
}

bool is_frame_header(uint8_t marker) {
  // Start of frame, of every coding; C4, C8 and CC are tables and a reserved code.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The whole file is walked, scans included, so that a frame header after the
// first one, which a decoder might also read, is counted too.
BitmapHeader jpeg_header(std::string_view bytes) {
  BitmapHeader header{.extension = "jpg"};
  bool sized = false;
  for (size_t at = 2; at + 1 < bytes.size();) {
    if (static_cast<uint8_t>(bytes[at]) != 0xFF) break;
    const uint8_t marker = static_cast<uint8_t>(bytes[at + 1]);
    at += 2;
    if (marker == 0xFF) {  // fill byte
      --at;
      continue;
    }
    if (marker == 0xD9) break;                                           // end of image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (bytes.size() - at < 2) break;
    const size_t length = big_endian(bytes, at, 2);
    if (length < 2) break;
    if (is_frame_header(marker) && bytes.size() - at >= 7) {
      const uint32_t height = big_endian(bytes, at + 3, 2);
      const uint32_t width = big_endian(bytes, at + 5, 2);
      if (!sized) set_size(header, width, height);
      take_frame(header, width, height);
      sized = true;
    }
    if (length > bytes.size() - at) break;
    at += length;
    if (marker != 0xDA) continue;
    // Start of scan: the entropy-coded data runs to the next marker that is
    // neither a stuffed zero nor a restart.
    ++header.scans;
    while (at < bytes.size()) {
      const size_t mark = bytes.find('\xFF', at);
      if (mark == std::string_view::npos || mark + 1 >= bytes.size()) {
        at = bytes.size();
        break;
      }
      const uint8_t next = static_cast<uint8_t>(bytes[mark + 1]);
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        at = mark + 2;
        continue;
      }
      at = mark;
      break;
    }
  }
  return header;
}

BitmapHeader gif_header(std::string_view bytes) {
  BitmapHeader header{.extension = "gif"};
  if (bytes.size() < 13) return header;
  set_size(header, little_endian(bytes, 6, 2), little_endian(bytes, 8, 2));
  auto colour_table = [](size_t flags) -> size_t { return flags & 0x80 ? size_t(3) << ((flags & 7) + 1) : 0; };
  auto skip_sub_blocks = [&](size_t at) {
    while (at < bytes.size()) {
      const size_t count = static_cast<uint8_t>(bytes[at]);
      ++at;
      if (count == 0) break;
      at += std::min(count, bytes.size() - at);
    }
    return at;
  };
  size_t at = 13 + colour_table(static_cast<uint8_t>(bytes[10]));
  while (at < bytes.size()) {
    const uint8_t block = static_cast<uint8_t>(bytes[at]);
    if (block == 0x21 && bytes.size() - at >= 2) {  // extension: label, then sub-blocks
      at = skip_sub_blocks(at + 2);
    } else if (block == 0x2C && bytes.size() - at >= 10) {  // image descriptor
      take_frame(header, uint64_t(little_endian(bytes, at + 1, 2)) + little_endian(bytes, at + 5, 2),
                 uint64_t(little_endian(bytes, at + 3, 2)) + little_endian(bytes, at + 7, 2));
      at += 10 + colour_table(static_cast<uint8_t>(bytes[at + 9]));
      if (at < bytes.size()) at = skip_sub_blocks(at + 1);  // past the code size
    } else {
      break;  // the trailer, or what a decoder stops at
    }
  }
  return header;
}

// RIFF chunks from `at` to `end`: a code, a length, the data padded to even.
// `top` is false inside an animation frame, whose chunks are walked once.
void webp_chunks(std::string_view bytes, size_t at, size_t end, bool top, BitmapHeader& header, bool& sized) {
  while (end - at >= 8) {
    const std::string_view code = bytes.substr(at, 4);
    const size_t length = little_endian(bytes, at + 4, 4);
    const size_t data = at + 8;
    const std::string_view chunk = bytes.substr(data, std::min(length, end - data));
    if (code == "VP8X" && chunk.size() >= 10) {
      // The canvas: the image's size whatever its bitstreams say.
      set_size(header, little_endian(chunk, 4, 3) + 1, little_endian(chunk, 7, 3) + 1);
      sized = true;
    } else if (code == "VP8 " && chunk.size() >= 10 && chunk.substr(3, 3) == "\x9d\x01\x2a") {
      const uint32_t width = little_endian(chunk, 6, 2) & 0x3FFF;
      const uint32_t height = little_endian(chunk, 8, 2) & 0x3FFF;
      if (!sized) set_size(header, width, height);
      take_frame(header, width, height);
      sized = true;
    } else if (code == "VP8L" && chunk.size() >= 5 && chunk[0] == '\x2F') {
      const uint32_t bits = little_endian(chunk, 1, 4);
      const uint32_t width = (bits & 0x3FFF) + 1;
      const uint32_t height = (bits >> 14 & 0x3FFF) + 1;
      if (!sized) set_size(header, width, height);
      take_frame(header, width, height);
      sized = true;
    } else if (code == "ANMF" && top && chunk.size() >= 16) {
      take_frame(header, uint64_t(little_endian(chunk, 0, 3)) * 2 + little_endian(chunk, 6, 3) + 1,
                 uint64_t(little_endian(chunk, 3, 3)) * 2 + little_endian(chunk, 9, 3) + 1);
      webp_chunks(bytes, data + 16, data + chunk.size(), false, header, sized);
    }
    if (length >= end - data) break;
    at = data + length + (length & 1);
    if (at >= end) break;
  }
}

BitmapHeader webp_header(std::string_view bytes) {
  BitmapHeader header{.extension = "webp"};
  bool sized = false;
  webp_chunks(bytes, 12, bytes.size(), true, header, sized);
  return header;
}

}  // namespace

std::optional<BitmapHeader> bitmap_header(std::string_view bytes) {
  BitmapHeader header;
  if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
    header = png_header(bytes);
  else if (bytes.starts_with("\xFF\xD8\xFF"))
    header = jpeg_header(bytes);
  else if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
    header = gif_header(bytes);
  else if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP")
    header = webp_header(bytes);
  else
    return std::nullopt;
  if (header.width == 0 || header.height == 0) return std::nullopt;
  return header;
}

}  // namespace vorlia
