/*
 * Tests the raster helpers: raster_document's rewriting of SVG images into symbol uses, clipped
 * uses into groups and gradient stops into literal colours; style_property lookups;
 * local_file_path and read_image_file; load_image's format checks; built-in note art; JPEG quality
 * clamping; rasterize's limits and output signatures; and document_parts splitting. Most tests
 * compare exact output strings, so any change in attribute order or spacing breaks them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drawing/note_images.hpp"
#include "raster/image_source.hpp"
#include "raster/note_art.hpp"
#include "raster/raster.hpp"
#include "raster/raster_document.hpp"

namespace vorlia {
namespace {

// raster_document emits these values as the symbol it builds: href 0.png and a 0 0 118 62 viewBox,
// as the expected output below shows.
SymbolImage test_image() { return SymbolImage{"0.png", 118, 62}; }

TEST(RasterDocument, ImagesBecomeUsesOfOneSymbolEach) {
  const std::string svg =
      "<svg width=\"10\" height=\"10\"><defs><style>.a{}</style>"
      "<symbol id=\"s\"><image href=\"h/n.png\" x=\"-3\" y=\"-3\" width=\"118\" height=\"62\"/></symbol>"
      "<symbol id=\"m\"><image href=\"h/n.png\" x=\"-37200\" y=\"-3\" width=\"141600\" height=\"62\" "
      "preserveAspectRatio=\"none\"/></symbol></defs>"
      "<image href=\"h/n.png\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" transform-origin=\"-2.5 0\" "
      "transform=\"scale(-1, 1)\"/>"
      "<image href=\"jacket&amp;.png\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></svg>";
  // h/n.png appears three times but is listed once, in order of first appearance, and the jacket
  // address keeps its raw entity text.
  const std::vector<std::string_view> addresses = image_addresses(svg);
  ASSERT_EQ(addresses, (std::vector<std::string_view>{"h/n.png", "jacket&amp;.png"}));
  // Images pair with addresses by index; the jacket has no loaded image, and the expected output
  // drops its element entirely.
  const std::vector<std::optional<SymbolImage>> images{test_image(), std::nullopt};
  const std::string out = raster_document(svg, addresses, images);
  // Each image gets one symbol, plus a -stretched variant carrying preserveAspectRatio="none",
  // placed at the start of defs before the style; each image becomes a use keeping x, y, width and
  // height, and transform-origin (-2.5, 0) is folded into translate(-2.5 0) scale(-1, 1)
  // translate(2.5 0).
  EXPECT_EQ(out,
            "<svg width=\"10\" height=\"10\"><defs>"
            "<symbol id=\"vorlia-raster-image-0\" viewBox=\"0 0 118 62\"><image href=\"0.png\" "
            "width=\"118\" height=\"62\"/></symbol>"
            "<symbol id=\"vorlia-raster-image-0-stretched\" viewBox=\"0 0 118 62\" preserveAspectRatio=\"none\">"
            "<image href=\"0.png\" width=\"118\" height=\"62\"/></symbol>"
            "<style>.a{}</style>"
            "<symbol id=\"s\"><use href=\"#vorlia-raster-image-0\" x=\"-3\" y=\"-3\" width=\"118\" height=\"62\"/>"
            "</symbol><symbol id=\"m\"><use href=\"#vorlia-raster-image-0-stretched\" x=\"-37200\" y=\"-3\" "
            "width=\"141600\" height=\"62\"/></symbol></defs>"
            "<use href=\"#vorlia-raster-image-0\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" "
            "transform=\"translate(-2.5 0) scale(-1, 1) translate(2.5 0)\"/></svg>");
}

TEST(RasterDocument, ClippedUsesMoveInAGroup) {
  const std::string svg =
      "<svg width=\"1\" height=\"1\"><defs><symbol id=\"notes-0-1\"><use href=\"#notes-0\" x=\"4.5\" y=\"0\" "
      "width=\"32\" height=\"16\" clip-path=\"url(#notes-0-1-left)\"/></symbol></defs>"
      "<use href=\"#notes-0-1\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></svg>";
  // A use with a clip-path gives its x and y to a group as translate(4.5 0) and moves its
  // clip-path onto that group, keeping only href, width and height itself; the outer use, which
  // has no clip-path, is left unchanged.
  EXPECT_EQ(raster_document(svg, {}, {}),
            "<svg width=\"1\" height=\"1\"><defs><symbol id=\"notes-0-1\"><g transform=\"translate(4.5 0)\" "
            "clip-path=\"url(#notes-0-1-left)\"><use href=\"#notes-0\" width=\"32\" height=\"16\"/></g></symbol>"
            "</defs><use href=\"#notes-0-1\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></svg>");
}

TEST(RasterDocument, GradientStopsTakeTheStyleSheetColours) {
  const std::string svg =
      "<svg width=\"1\" height=\"1\"><defs><style>#decoration-gradient {\n    --color-start: #c9fce299;\n"
      "    --color-stop: #c9fce233;\n}\n/* #decoration-gradient { --color-start: red } */\n"
      "a, #decoration-gradient { --color-start: #010203 !important }</style>"
      "<linearGradient id=\"decoration-gradient\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\"><stop offset=\"0\" "
      "stop-color=\"var(--color-start)\"/><stop offset=\"1\" stop-color=\"var(--color-stop)\"/></linearGradient>"
      "<linearGradient id=\"decoration-critical-gradient\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\"><stop offset=\"0\" "
      "stop-color=\"var(--color-start)\"/></linearGradient></defs></svg>";
  const std::string out = raster_document(svg, {}, {});
  // Stops take the last value selected for #decoration-gradient: --color-start is #010203 from the
  // selector-list rule, the commented-out rule is ignored, and --color-stop keeps #c9fce233 from
  // the first rule.
  EXPECT_NE(out.find("<stop offset=\"0\" stop-color=\"#010203\"/><stop offset=\"1\" stop-color=\"#c9fce233\"/>"),
            std::string::npos);
  // No rule for the critical gradient: its reference stays.
  EXPECT_NE(out.find("critical-gradient\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\"><stop offset=\"0\" "
                     "stop-color=\"var(--color-start)\"/>"),
            std::string::npos);
}

TEST(RasterDocument, StyleProperty) {
  // A later rule wins, a missing property gives nullopt, the selector must match whole (#ab is not
  // #a), and an unclosed block is read to the end.
  EXPECT_EQ(style_property("#a { x: 1; y: 2 } #a{x:3}", "#a", "x"), "3");
  EXPECT_EQ(style_property("#a { y: 2 }", "#a", "x"), std::nullopt);
  EXPECT_EQ(style_property("#ab { x: 1 }", "#a", "x"), std::nullopt);
  EXPECT_EQ(style_property("#a { x: 1", "#a", "x"), "1");
}

TEST(ImageSource, LocalFilePaths) {
  // Relative and absolute paths pass through; file: URLs with any letter case and an empty or
  // localhost host are percent-decoded with query and fragment dropped, while other hosts, other
  // schemes, %00 and the empty string are refused.
  EXPECT_EQ(local_file_path("notes/notes_0.png"), "notes/notes_0.png");
  EXPECT_EQ(local_file_path("/abs/n.png"), "/abs/n.png");
  EXPECT_EQ(local_file_path("file:///abs/a%20b.png"), "/abs/a b.png");
  EXPECT_EQ(local_file_path("FILE://localhost/abs/n.png"), "/abs/n.png");
  EXPECT_EQ(local_file_path("file:/abs/n.png?x#y"), "/abs/n.png");
  EXPECT_EQ(local_file_path("file://elsewhere/abs/n.png"), std::nullopt);
  EXPECT_EQ(local_file_path("https://host/n.png"), std::nullopt);
  EXPECT_EQ(local_file_path("data:image/png;base64,AA"), std::nullopt);
  EXPECT_EQ(local_file_path("file:///a%00b"), std::nullopt);
  EXPECT_EQ(local_file_path(""), std::nullopt);
}

TEST(ImageSource, OnlyRegularFilesAreRead) {
  // A device, a directory, a missing path and (below) a FIFO all yield nullopt; only the regular
  // file is read.
  EXPECT_EQ(read_image_file("/dev/zero"), std::nullopt);
  EXPECT_EQ(read_image_file("/"), std::nullopt);
  EXPECT_EQ(read_image_file("/no/such/file"), std::nullopt);
  const std::string fifo = std::filesystem::temp_directory_path() / "vorlia-raster-test-fifo";
  // Removes a leftover from an earlier run so mkfifo does not fail because the path exists.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_image_file(fifo), std::nullopt);
  std::remove(fifo.c_str());
  const std::string file = std::filesystem::temp_directory_path() / "vorlia-raster-test-file";
  // The temporary stream is flushed and closed at the end of this statement, before the file is
  // read.
  std::ofstream(file) << "abc";
  EXPECT_EQ(read_image_file(file), "abc");
  std::remove(file.c_str());
}

TEST(ImageSource, LoadsOnlyImages) {
  // Inputs that only begin with an image signature, or that decode to zero width or no size, are
  // refused.
  EXPECT_EQ(load_image("not an image", ImageRole::jacket), std::nullopt);
  EXPECT_EQ(load_image("\x89PNG\r\n\x1a\ntruncated", ImageRole::jacket), std::nullopt);
  EXPECT_EQ(load_image("\xFF\xD8\xFF\xE0\x00\x10JFIF", ImageRole::jacket), std::nullopt);
  EXPECT_EQ(load_image("GIF89a\x00\x00\x01\x00", ImageRole::jacket), std::nullopt);  // zero width
  EXPECT_EQ(load_image("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ImageRole::jacket),
            std::nullopt);  // no size at all
  // An SVG whose only size is its viewBox takes 20 by 10 from it and comes back as PNG bytes.
  auto square = load_image("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 20 10\"/>", ImageRole::jacket);
  ASSERT_TRUE(square);
  EXPECT_EQ(square->width, 20);
  EXPECT_EQ(square->height, 10);
  EXPECT_EQ(square->extension, "png");
  EXPECT_TRUE(square->bytes.starts_with("\x89PNG"));
}

TEST(NoteArt, EveryNoteImageHasArtThatLoads) {
  // Every listed note name must have built-in art that load_image decodes with a nonzero width; a
  // name without art gives an empty string.
  for (std::string_view name : kNoteImageNames) {
    SCOPED_TRACE(name);
    std::optional<LoadedImage> image = load_image(builtin_note_art(name), ImageRole::note);
    ASSERT_TRUE(image);
    EXPECT_GT(image->width, 0);
  }
  EXPECT_EQ(builtin_note_art("notes_7"), "");
}

TEST(Raster, JpegQuality) {
  // Quality is clamped to 1 through 100: 0 becomes 1, and 101 and 255 become 100.
  EXPECT_EQ(jpeg_quality_of(0), 1);
  EXPECT_EQ(jpeg_quality_of(1), 1);
  EXPECT_EQ(jpeg_quality_of(90), 90);
  EXPECT_EQ(jpeg_quality_of(101), 100);
  EXPECT_EQ(jpeg_quality_of(255), 100);
}

TEST(Raster, RefusesPagesBeyondTheLimits) {
  // A 32768-wide page, a 20000 by 20000 page of 400 million pixels, and a zero-width page are all
  // refused as too large before any drawing, while malformed markup fails as render_failed.
  for (std::string_view svg :
       {"<svg width=\"32768\" height=\"10\"></svg>", "<svg width=\"20000\" height=\"20000\"></svg>",
        "<svg width=\"0\" height=\"10\"></svg>"}) {
    auto image = rasterize(svg, {});
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, ErrorKind::image_too_large);
  }
  auto broken = rasterize("<svg width=\"10\" height=\"10\"><unclosed></svg>", {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ErrorKind::render_failed);
}

TEST(Raster, SmallDocument) {
  RasterRequest request;
  // A default request gives PNG, identified by its eight-byte signature; jpeg format gives the
  // JPEG start-of-image bytes.
  auto png = rasterize("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\"></svg>", request);
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
  request.format = RasterFormat::jpeg;
  auto jpeg = rasterize("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\"></svg>", request);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->starts_with("\xFF\xD8\xFF"));
}

}  // namespace
}  // namespace vorlia

namespace vorlia {
namespace {

TEST(RasterDocument, PartsKeepDefinitionsAndDrawTheHeaderOnce) {
  const std::string svg =
      "<svg w><defs>D</defs><rect header/><svg x=\"0\">aaaa</svg><svg x=\"1\">bb</svg><svg x=\"2\">cccccccc</svg>"
      "</svg>";
  // With a large budget the document comes back whole; with 40 bytes the nested svg elements are
  // grouped into parts, each repeating the root open tag and defs, with the header rect only in
  // the first part.
  EXPECT_EQ(document_parts(svg, 1000), std::vector<std::string>{svg});
  EXPECT_EQ(
      document_parts(svg, 40),
      (std::vector<std::string>{"<svg w><defs>D</defs><rect header/><svg x=\"0\">aaaa</svg><svg x=\"1\">bb</svg></svg>",
                                "<svg w><defs>D</defs><svg x=\"2\">cccccccc</svg></svg>"}));
  // A budget of one byte gives one part per nested svg, and a document with no nested svg stays a
  // single part.
  EXPECT_EQ(document_parts(svg, 1).size(), 3u);
  EXPECT_EQ(document_parts("<svg w><defs>D</defs><rect/></svg>", 1),
            std::vector<std::string>{"<svg w><defs>D</defs><rect/></svg>"});
}

TEST(Raster, PartsGiveTheSameImage) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\"><defs><style>.a{fill:#ff0000}</style>"
      "</defs><rect x=\"0\" y=\"0\" width=\"60\" height=\"20\" fill=\"#eeeeee\"/>";
  for (int k = 0; k < 5; ++k)
    svg += "<svg x=\"" + std::to_string(k * 12) +
           "\" y=\"2\" width=\"10\" height=\"10\"><circle cx=\"5\" cy=\"5\" "
           "r=\"6\" class=\"a\"/></svg>";
  svg += "</svg>";
  RasterRequest whole;
  RasterRequest parts;
  // A one-byte budget forces a split at every nested svg; the merged result must equal the
  // single-pass image byte for byte, with the defs style still applied and the background drawn
  // once.
  parts.part_bytes = 1;
  auto one = rasterize(svg, whole);
  auto many = rasterize(svg, parts);
  ASSERT_TRUE(one && many);
  EXPECT_EQ(*one, *many);
}

}  // namespace
}  // namespace vorlia
