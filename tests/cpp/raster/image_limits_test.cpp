/*
 * Checks the limits applied before an image is decoded. bitmap_header reads the size, the largest
 * frame extent and the scan count from PNG, JPEG, GIF and WebP headers; load_image refuses images
 * over what their role allows; svg_image_cost counts SVG elements and depth with references
 * expanded. The helpers build only as much of each container as the header reader walks, with
 * filler in place of compressed data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "drawing/note_images.hpp"
#include "raster/bitmap_header.hpp"
#include "raster/image_source.hpp"
#include "raster/note_art.hpp"
#include "raster/svg_image_check.hpp"

namespace vorlia {
namespace {

using namespace std::literals;

// Writes the low bytes of value, highest first: big_endian(1, 2) gives 0x00 0x01.
std::string big_endian(uint32_t value, int bytes) {
  std::string out;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += char(value >> shift & 0xFF);
  return out;
}

std::string little_endian(uint32_t value, int bytes) {
  std::string out;
  for (int shift = 0; shift < bytes * 8; shift += 8) out += char(value >> shift & 0xFF);
  return out;
}

// Length, type, data, then four placeholder bytes where the checksum goes, so these tests pass
// only if the header reader leaves it unchecked.
std::string png_chunk(std::string_view type, std::string_view data) {
  return big_endian(uint32_t(data.size()), 4) + std::string(type) + std::string(data) + "CRC!";
}

std::string png(uint32_t width, uint32_t height, std::string_view more = "") {
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", big_endian(width, 4) + big_endian(height, 4) + "\x08\x06\0\0\0"s) +
         std::string(more) + png_chunk("IEND", "");
}

// A frame control chunk: sequence 0, then frame width, height and offsets at four bytes each, then
// six zero bytes.
std::string apng_frame(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
  return png_chunk("fcTL", big_endian(0, 4) + big_endian(width, 4) + big_endian(height, 4) + big_endian(x, 4) +
                               big_endian(y, 4) + std::string(6, '\0'));
}

// The length after the marker counts its own two bytes, hence data.size() + 2.
std::string jpeg_segment(uint8_t marker, std::string_view data) {
  return std::string("\xFF") + char(marker) + big_endian(uint32_t(data.size() + 2), 2) + std::string(data);
}

// Height comes before width, two bytes each.
std::string jpeg_frame(uint8_t marker, uint32_t width, uint32_t height) {
  return jpeg_segment(marker, "\x08" + big_endian(height, 2) + big_endian(width, 2) + "\x01\x01\x11\x00"s);
}

// A scan whose coded data holds a stuffed 0xFF and a restart marker.
std::string jpeg_scan() {
  return jpeg_segment(0xDA, "\x01\x01\x00\x00\x3F\x00"s) +
         "ab\xFF\x00"
         "c\xFF\xD0"
         "d"s;
}

std::string jpeg(std::string_view body) {
  return "\xFF\xD8" + jpeg_segment(0xE0, "JFIF") + std::string(body) + "\xFF\xD9";
}

std::string gif(uint32_t width, uint32_t height, std::string_view blocks) {
  return "GIF89a" + little_endian(width, 2) + little_endian(height, 2) + "\x80\x00\x00"s + std::string(6, '\0') +
         std::string(blocks) + ";";
}

// A control extension, then an image descriptor at x, y with the given size, then a short data
// block; the descriptor feeds the largest-frame extent.
std::string gif_frame(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  return "\x21\xF9\x04" + std::string(4, '\0') + std::string(1, '\0') + "," + little_endian(x, 2) +
         little_endian(y, 2) + little_endian(width, 2) + little_endian(height, 2) + std::string(1, '\0') +
         "\x02\x02\x4C\x01" + std::string(1, '\0');
}

// An odd-length chunk gets a pad byte so the next chunk starts on an even offset.
std::string riff_chunk(std::string_view code, std::string_view data) {
  std::string out = std::string(code) + little_endian(uint32_t(data.size()), 4) + std::string(data);
  if (data.size() % 2 == 1) out += '\0';
  return out;
}

// The RIFF length counts the four-byte WEBP tag plus the chunks.
std::string webp(std::string_view chunks) {
  return "RIFF" + little_endian(uint32_t(chunks.size() + 4), 4) + "WEBP" + std::string(chunks);
}

std::string vp8(uint32_t width, uint32_t height) {
  return riff_chunk("VP8 ", "\x10\x02\x00\x9d\x01\x2a"s + little_endian(width, 2) + little_endian(height, 2) + "xx");
}

// width − 1 and height − 1 go in 14-bit fields, so sides run from 1 to 16384; vp8l(16384, 3)
// stores 16383 and 2.
std::string vp8l(uint32_t width, uint32_t height) {
  return riff_chunk("VP8L", "\x2F" + little_endian((width - 1) | (height - 1) << 14, 4) + "x");
}

// Three bytes per side minus one, so 1 << 24 is the largest side this can state.
std::string vp8x(uint32_t width, uint32_t height) {
  return riff_chunk("VP8X", std::string(4, '\0') + little_endian(width - 1, 3) + little_endian(height - 1, 3));
}

// Offsets are stored halved, so only even offsets survive, followed by the sides minus one, four
// zero bytes and the frame's own bitstream.
std::string anmf(uint32_t x, uint32_t y, uint32_t width, uint32_t height, std::string_view frame) {
  return riff_chunk("ANMF", little_endian(x / 2, 3) + little_endian(y / 2, 3) + little_endian(width - 1, 3) +
                                little_endian(height - 1, 3) + std::string(4, '\0') + std::string(frame));
}

// largest_pixels is the area from the origin to the far corner of the furthest-reaching frame, not
// the frame's own area.
struct HeaderCase {
  const char* name;
  std::string bytes;
  std::string_view extension;
  uint32_t width;
  uint32_t height;
  uint64_t largest_pixels;
  uint32_t scans;
};

class BitmapHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(BitmapHeaders, StateTheSizeAndTheLargestFrame) {
  const HeaderCase& c = GetParam();
  std::optional<BitmapHeader> header = bitmap_header(c.bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->extension, c.extension);
  EXPECT_EQ(header->width, c.width);
  EXPECT_EQ(header->height, c.height);
  EXPECT_EQ(header->largest_pixels, c.largest_pixels);
  EXPECT_EQ(header->scans, c.scans);
}

// A 10 × 10 APNG frame at (4000, 3) gives (4000 + 10) × (3 + 10); the later GIF frame gives (60000
// + 5000) × (2 + 5000). Width and height come from the first frame header or canvas, while
// largest_pixels follows any bigger frame or bitstream after it, such as 16000 × 16000 under a 10
// × 10 canvas. JPEG table segments before the frame are not read as frames.
INSTANTIATE_TEST_SUITE_P(
    Formats, BitmapHeaders,
    testing::Values(
        HeaderCase{"png", png(118, 62), "png", 118, 62, 118 * 62, 0},
        HeaderCase{"png_bomb", png(65535, 65535), "png", 65535, 65535, 65535ull * 65535, 0},
        HeaderCase{"apng_frame_past_the_image", png(10, 10, apng_frame(10, 10, 4000, 3)), "png", 10, 10, 4010 * 13, 0},
        HeaderCase{"jpeg_baseline", jpeg(jpeg_frame(0xC0, 118, 62) + jpeg_scan()), "jpg", 118, 62, 118 * 62, 1},
        HeaderCase{"jpeg_progressive", jpeg(jpeg_frame(0xC2, 65500, 65500) + jpeg_scan() + jpeg_scan()), "jpg", 65500,
                   65500, 65500ull * 65500, 2},
        HeaderCase{"jpeg_arithmetic_lossless", jpeg(jpeg_frame(0xCF, 7, 9)), "jpg", 7, 9, 63, 0},
        HeaderCase{"jpeg_frame_after_a_scan",
                   jpeg(jpeg_frame(0xC1, 20, 10) + jpeg_scan() + jpeg_frame(0xC0, 9000, 9000)), "jpg", 20, 10,
                   9000ull * 9000, 1},
        HeaderCase{"jpeg_tables_are_no_frame",
                   jpeg(jpeg_segment(0xC4, "table") + jpeg_segment(0xCC, "ac") + jpeg_frame(0xC3, 5, 6)), "jpg", 5, 6,
                   30, 0},
        HeaderCase{"gif", gif(118, 62, gif_frame(0, 0, 118, 62)), "gif", 118, 62, 118 * 62, 0},
        HeaderCase{"gif_screen_bomb", gif(65535, 65535, ""), "gif", 65535, 65535, 65535ull * 65535, 0},
        HeaderCase{"gif_later_frame_past_the_screen",
                   gif(10, 10, gif_frame(0, 0, 10, 10) + gif_frame(60000, 2, 5000, 5000)), "gif", 10, 10,
                   65000ull * 5002, 0},
        HeaderCase{"webp_lossy", webp(vp8(118, 62)), "webp", 118, 62, 118 * 62, 0},
        HeaderCase{"webp_lossless", webp(vp8l(16384, 3)), "webp", 16384, 3, 16384 * 3, 0},
        HeaderCase{"webp_extended", webp(vp8x(100, 50) + vp8(100, 50)), "webp", 100, 50, 5000, 0},
        HeaderCase{"webp_canvas_bomb", webp(vp8x(1 << 24, 1 << 24)), "webp", 1 << 24, 1 << 24, 1ull << 48, 0},
        HeaderCase{"webp_frame_past_the_canvas", webp(vp8x(10, 10) + anmf(4000, 0, 5000, 2, vp8l(5000, 2))), "webp", 10,
                   10, 9000 * 2, 0},
        HeaderCase{"webp_bitstream_past_the_canvas", webp(vp8x(10, 10) + vp8(16000, 16000)), "webp", 10, 10,
                   16000ull * 16000, 0}),
    [](const testing::TestParamInfo<HeaderCase>& row) { return std::string(row.param.name); });

// Truncated headers, unknown bytes and zero sides give no header.
TEST(BitmapHeaders, CutShortOrZeroSized) {
  for (std::string_view bytes :
       {"\x89PNG\r\n\x1a\n"sv, "\xFF\xD8\xFF"sv, "GIF89a\x05\x00"sv, "RIFF\x04\0\0\0WEBP"sv, "not an image"sv})
    EXPECT_EQ(bitmap_header(bytes), std::nullopt) << bytes;
  EXPECT_EQ(bitmap_header(png(0, 62)), std::nullopt);
  EXPECT_EQ(bitmap_header(jpeg(jpeg_frame(0xC0, 118, 0))), std::nullopt);
  EXPECT_EQ(bitmap_header(gif(0, 0, "")), std::nullopt);
  // A chunk whose length runs past the end ends the walk, not the reader.
  EXPECT_TRUE(bitmap_header(png(4, 4, big_endian(0xFFFFFFFF, 4) + "fcTL")));
  EXPECT_TRUE(bitmap_header(webp(vp8l(4, 4) + "ANMF\xFF\xFF\xFF\xFF")));
}

// Going by these rows, a note takes up to 1024 × 1024 and a jacket up to 4096 × 4096. 16385 × 1
// holds few pixels yet is refused for both, so one side alone can refuse. A 10 × 10 WebP whose
// frame reaches 4000 × 4000, which is 16,000,000 pixels, still fits a jacket.
TEST(ImageLimits, DecodedSizeBoundsTheRole) {
  struct Row {
    std::string bytes;
    bool note;
    bool jacket;
  };
  const Row rows[] = {
      {png(118, 62), true, true},
      {png(1024, 1024), true, true},
      {png(1025, 1024), false, true},
      {png(4096, 4096), false, true},
      {png(4097, 4096), false, false},
      {png(16385, 1), false, false},
      {png(65535, 65535), false, false},
      {jpeg(jpeg_frame(0xC2, 65500, 65500)), false, false},
      {gif(65535, 65535, ""), false, false},
      {gif(10, 10, gif_frame(60000, 2, 5000, 5000)), false, false},
      {webp(vp8x(1 << 24, 1 << 24)), false, false},
      {webp(vp8x(10, 10) + anmf(0, 0, 4000, 4000, vp8l(4000, 4000))), false, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(load_image(row.bytes, ImageRole::note).has_value(), row.note) << testing::PrintToString(row.bytes);
    EXPECT_EQ(load_image(row.bytes, ImageRole::jacket).has_value(), row.jacket) << testing::PrintToString(row.bytes);
  }
}

// kMaxJpegScans scans load and one more is refused, so the bound is inclusive.
TEST(ImageLimits, ProgressiveScansAreBounded) {
  std::string scans;
  for (uint32_t k = 0; k < kMaxJpegScans; ++k) scans += jpeg_scan();
  EXPECT_TRUE(load_image(jpeg(jpeg_frame(0xC2, 64, 64) + scans), ImageRole::note));
  EXPECT_FALSE(load_image(jpeg(jpeg_frame(0xC2, 64, 64) + scans + jpeg_scan()), ImageRole::note));
}

constexpr std::string_view kSvgStart =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "viewBox=\"0 0 10 10\">";

std::string svg(std::string_view body) { return std::string(kSvgStart) + std::string(body) + "</svg>"; }

// Ten uses of the level below at every level: 10^depth elements drawn.
std::string nested_uses(int depth) {
  // Every level sits inside defs, so only the final use outside them draws anything.
  std::string body = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
  for (int level = 1; level <= depth; ++level) {
    body += "<g id=\"l" + std::to_string(level) + "\">";
    for (int k = 0; k < 10; ++k) body += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
    body += "</g>";
  }
  return svg(body + "</defs><use href=\"#l" + std::to_string(depth) + "\"/>");
}

// depth groups around one rect: depth + 2 levels counting the svg root.
std::string nested_groups(int depth) {
  std::string body;
  for (int k = 0; k < depth; ++k) body += "<g opacity=\"0.5\">";
  body += "<rect width=\"1\" height=\"1\"/>";
  for (int k = 0; k < depth; ++k) body += "</g>";
  return svg(body);
}

// A bare svg with one rect counts 2. The gradient is referenced through fill and through a style
// url with spaces and quotes, and each reference adds its 3 elements again: 1 + 3 + 2 × (1 + 3).
// nested_groups(20) is 22 deep.
TEST(SvgImageCost, CountsElementsWithReferencesExpanded) {
  EXPECT_EQ(svg_image_cost(svg("<rect width=\"1\" height=\"1\"/>"))->elements, 2u);
  const std::optional<SvgImageCost> uses = svg_image_cost(nested_uses(2));
  ASSERT_TRUE(uses);
  // svg, defs, the three levels, and the use: l2 expands to 1 + 10 × (1 + 10 × 2).
  // svg + defs (itself, l0: 1, l1: 1 + 10 × 2, l2: 1 + 10 × 22) + the use (1 + 221).
  EXPECT_EQ(uses->elements, 1 + (1 + 1 + 21 + 221) + (1 + 221));
  EXPECT_EQ(svg_image_cost(svg("<linearGradient id=\"g\"><stop/><stop/></linearGradient>"
                               "<rect fill=\"url(#g)\"/><rect style=\"stroke: url( '#g' )\"/>"))
                ->elements,
            1 + 3 + 2 * (1 + 3));
  EXPECT_EQ(svg_image_cost(nested_groups(20))->depth, 22u);
  for (std::string_view name : kNoteImageNames) EXPECT_TRUE(svg_image_cost(builtin_note_art(name))) << name;
}

// nested_uses(5) expands to about 10^5 elements, and 10,001 rects exceed the element cap, while 40
// groups reach 42 levels against the 22 that pass. The other rows are refused whatever their size:
// declarations, filters, dash arrays, images, outside references, style sheets that reference,
// import or escape, character references, cycles, repeated ids and malformed markup.
TEST(SvgImageCost, RefusesWhatNoteArtNeverNeeds) {
  const std::pair<const char*, std::string> refused[] = {
      {"exponential uses", nested_uses(5)},
      {"deep nesting", nested_groups(40)},
      {"too many elements", svg([] {
         std::string rects;
         for (int k = 0; k < 10'001; ++k) rects += "<rect/>";
         return rects;
       }())},
      {"too long", svg(std::string(kMaxSvgImageBytes, ' '))},
      {"entities", "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]>" + svg("<text>&a;</text>")},
      {"document type declarations", "<!DOCTYPE svg [<!ATTLIST use href CDATA \"#x\">]>" + svg("")},
      {"filter element", svg("<filter id=\"f\"><feGaussianBlur stdDeviation=\"99\"/></filter>")},
      {"filter function", svg("<rect style=\"FILTER: blur(99px)\"/>")},
      {"dashes", svg("<path d=\"M0 0L1e9 0\" stroke-dasharray=\"0.001\"/>")},
      {"embedded image", svg("<image href=\"data:image/png;base64,AAAA\"/>")},
      {"external image", svg("<image xlink:href=\"file:///etc/passwd\"/>")},
      {"external use", svg("<use href=\"other.svg#a\"/>")},
      {"url to data", svg("<rect fill=\"url(data:x)\"/>")},
      {"style sheet reference", svg("<style>rect { fill: url(#g) }</style>")},
      {"style sheet import", svg("<style>@import 'x.css';</style>")},
      {"style sheet escape", svg("<style><![CDATA[rect { f\\69lter: blur(9px) }]]></style>")},
      {"style text after a child", svg("<style><x></x>rect { fill: url(#g) }</style>")},
      {"style attribute escape", svg("<rect style=\"f\\69lter: blur(9px)\"/>")},
      {"character reference in a value", svg("<rect fill=\"&#117;rl(#g)\"/>")},
      {"character reference in a style sheet", svg("<style>rect { &#102;ilter: blur(9px) }</style>")},
      {"cycle", svg("<g id=\"a\"><use href=\"#b\"/></g><g id=\"b\"><use xlink:href=\"#a\"/></g>")},
      {"id given twice", svg("<g id=\"a\"/><g id=\"a\"/>")},
      {"unclosed tag", svg("<rect width=\"1\"")},
      {"unquoted value", svg("<rect width=1/>")},
      {"stray end tag", svg("</g></g>")},
  };
  for (const auto& [name, text] : refused) EXPECT_EQ(svg_image_cost(text), std::nullopt) << name;
  // load_image applies the same check to SVG text.
  EXPECT_FALSE(load_image(nested_uses(5), ImageRole::note));
}

}  // namespace
}  // namespace vorlia
