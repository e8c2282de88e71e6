/*
 * Tests sprite handling: sprite_keys picks symbol-and-size pairs that are used often enough at
 * whole-pixel positions with only a plain or whole-pixel mirror placement, and only when no style
 * rule could select the uses. sprite_sheet stacks the chosen sprites vertically into one SVG drawn
 * with the page's defs, and with_sprites swaps matching uses for image elements pointing at the
 * rendered files. A last test checks that page_pool hands back reused memory refilled with white.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "raster/page_pool.hpp"
#include "raster/sprites.hpp"

namespace vorlia {
namespace {

// A 100 by 100 page whose defs hold a style and an empty symbol n, the body going after defs.
std::string page_with(std::string_view body) {
  std::string svg = "<svg width=\"100\" height=\"100\"><defs><style>.a{}</style><symbol id=\"n\"/></defs>";
  svg += body;
  svg += "</svg>";
  return svg;
}

std::string repeated(std::string_view text, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k) out += text;
  return out;
}

// Uses of a 256 x 128 symbol that spare the page enough drawing for a sheet.
constexpr size_t kUsesForASheet = size_t(kMinSpritePixelsSaved / (256 * 128)) + 1;

// `sprite` says whether this use alone, repeated enough times, should produce exactly one key.
struct UseRow {
  std::string_view use;
  bool sprite;
};

TEST(Sprites, OnlyWholePixelUsesBecomeSprites) {
  // A fractional x or width, a zero width, a width of 4097 (4096 is accepted in the limit test), a
  // class, a rotation, a non-mirror scale, a half-pixel mirror pivot, an opacity, or missing x and
  // y each rule a use out.
  const UseRow rows[] = {
      {"<use href=\"#n\" x=\"1\" y=\"-2\" width=\"256\" height=\"128\"/>", true},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" "
       "transform=\"translate(188 0) scale(-1, 1) translate(-188 0)\"/>",
       true},
      {"<use href=\"#n\" x=\"1.5\" y=\"2\" width=\"256\" height=\"128\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256.5\" height=\"128\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"0\" height=\"128\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"4097\" height=\"128\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" class=\"a\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" transform=\"rotate(30)\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" transform=\"scale(2, 1)\"/>", false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" "
       "transform=\"translate(-2.5 0) scale(-1, 1) translate(2.5 0)\"/>",
       false},
      {"<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\" transform=\"scale(-1, 1)\" opacity=\"0.5\"/>",
       false},
      {"<use href=\"#n\" width=\"256\" height=\"128\"/>", false},
  };
  for (const UseRow& row : rows) {
    // Each use is repeated just enough for a sheet, so only its own attributes decide.
    const std::string svg = page_with(repeated(row.use, kUsesForASheet));
    const std::vector<SpriteKey> keys = sprite_keys(svg);
    EXPECT_EQ(keys.size(), row.sprite ? 1u : 0u) << row.use;
    // Every key gets s.png; without a key the page must come back byte for byte unchanged.
    const std::string out = with_sprites(svg, keys, std::vector<std::string>(keys.size(), "s.png"));
    EXPECT_EQ(out.find("<image href=\"s.png\"") != std::string::npos, row.sprite) << row.use;
    if (!row.sprite) {
      EXPECT_EQ(out, svg);
    }
  }
}

TEST(Sprites, EachSymbolAndSizeOnceAndTheDefinitionsNever) {
  const std::string svg =
      "<svg width=\"100\" height=\"100\"><defs><symbol id=\"n\"><use href=\"#m\" x=\"0\" y=\"0\" width=\"5\" "
      "height=\"5\"/></symbol></defs>" +
      repeated(
          "<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\"/><use href=\"#n\" x=\"9\" y=\"9\" "
          "width=\"512\" height=\"128\"/>",
          kUsesForASheet) +
      "<use href=\"#k\" x=\"1\" y=\"2\" width=\"256\" height=\"128\"/></svg>";
  // #k is used once: drawing it into a sprite would save nothing.
  EXPECT_EQ(sprite_keys(svg), (std::vector<SpriteKey>{{"n", 256, 128}, {"n", 512, 128}}));
}

TEST(Sprites, TooLittleSavedMakesNoSheet) {
  const std::string_view use = "<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\"/>";
  // The threshold is exact: one use fewer than kUsesForASheet gives no key.
  EXPECT_TRUE(sprite_keys(page_with(repeated(use, kUsesForASheet - 1))).empty());
  EXPECT_EQ(sprite_keys(page_with(repeated(use, kUsesForASheet))).size(), 1u);
}

TEST(Sprites, NoneWhenTheStyleSheetMaySelectThem) {
  const std::string body = repeated("<use href=\"#n\" x=\"1\" y=\"2\" width=\"256\" height=\"128\"/>", kUsesForASheet);
  const auto keys_with = [&body](std::string_view css) {
    std::string svg = "<svg width=\"100\" height=\"100\"><defs><style>";
    svg += css;
    svg += "</style><symbol id=\"n\"/></defs>" + body + "</svg>";
    return sprite_keys(svg).size();
  };
  // An asterisk and the word image inside a comment do not count, but type selectors for use or
  // image, the universal selector and a universal descendant all disable sprites.
  EXPECT_EQ(keys_with(".lane { fill: #CFD8DC; } /* skill * image */"), 1u);
  for (std::string_view css :
       {"use { opacity: 0.5 }", "svg > image { display: none }", "* { opacity: 0.5 }", "/* a */ .a * { fill: red }"})
    EXPECT_EQ(keys_with(css), 0u) << css;
}

TEST(Sprites, SheetStacksTheSpritesUnderTheDefinitions) {
  const std::string svg = page_with("");
  const std::vector<SpriteKey> keys{{"n", 3, 4}, {"n", 6, 5}};
  const SpriteSheet sheet = sprite_sheet(svg, keys);
  // Width is that of the widest sprite (6), height the sum of heights (4 + 5 = 9), and tops are
  // the running sums before each sprite (0 and 4).
  EXPECT_EQ(sheet.width, 6);
  EXPECT_EQ(sheet.height, 9);
  EXPECT_EQ(sheet.tops, (std::vector<int>{0, 4}));
  EXPECT_EQ(sheet.document,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"6\" "
            "height=\"9\"><defs><style>.a{}</style><symbol id=\"n\"/></defs>"
            "<svg x=\"0\" y=\"0\" width=\"3\" height=\"4\"><use href=\"#n\" x=\"0\" y=\"0\" width=\"3\" "
            "height=\"4\"/></svg><svg x=\"0\" y=\"4\" width=\"6\" height=\"5\"><use href=\"#n\" x=\"0\" y=\"0\" "
            "width=\"6\" height=\"5\"/></svg></svg>");
}

TEST(Sprites, UsesBecomeImagesInPlaceKeepingTheMirror) {
  const std::string svg = page_with(
      "<line/><use href=\"#n\" x=\"1\" y=\"-2\" width=\"3\" height=\"4\" "
      "transform=\"translate(8 0) scale(-1, 1) translate(-8 0)\"/><use href=\"#k\" x=\"1\" y=\"2\" width=\"3\" "
      "height=\"4\"/><use href=\"#n\" x=\"0\" y=\"0\" width=\"9\" height=\"4\"/>");
  const std::vector<SpriteKey> keys{{"n", 3, 4}, {"k", 3, 4}};
  // A sprite that could not be written leaves its uses as they were.
  EXPECT_EQ(with_sprites(svg, keys, std::vector<std::string>{"a&.png", ""}),
            page_with("<line/><image href=\"a&amp;.png\" x=\"1\" y=\"-2\" width=\"3\" height=\"4\" "
                      "transform=\"translate(8 0) scale(-1, 1) translate(-8 0)\"/><use href=\"#k\" x=\"1\" y=\"2\" "
                      "width=\"3\" height=\"4\"/><use href=\"#n\" x=\"0\" y=\"0\" width=\"9\" height=\"4\"/>"));
}

TEST(Sprites, SheetStopsAtItsLimit) {
  std::string body;
  for (int k = 0; k < 20; ++k) {
    body += "<use href=\"#n\" x=\"0\" y=\"0\" width=\"4096\" height=\"";
    body += std::to_string(1000 + k);
    body += "\"/>";
  }
  // Twenty heights from 1000 to 1019 at width 4096, each used twice; the pixel limit lets only
  // four of them into the sheet.
  const std::vector<SpriteKey> keys = sprite_keys(page_with(body + body));
  int64_t rows = 0;
  for (const SpriteKey& key : keys) rows += key.height;
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_LE(rows * 4096, kMaxSpriteSheetPixels);
}

TEST(PagePool, AReusedPageIsWhiteAgain) {
  constexpr size_t kBytes = size_t(3) << 20;
  // A 3 MiB page is dirtied with 0x12 and returned; a slightly smaller request must get the same
  // block back, white (0xFF) over the whole requested length.
  PageMemory first = white_page(kBytes);
  ASSERT_TRUE(first);
  unsigned char* const memory = first.get();
  std::fill_n(memory, kBytes, 0x12);
  return_page(std::move(first));
  const PageMemory again = white_page(kBytes - 4096);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.get(), memory);
  EXPECT_TRUE(std::all_of(again.get(), again.get() + kBytes - 4096, [](unsigned char c) { return c == 0xFF; }));
}

}  // namespace
}  // namespace vorlia
