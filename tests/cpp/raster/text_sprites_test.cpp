/*
 * Tests the pass that turns repeated SVG text labels into image sprites. text_sprite_keys picks
 * the (class, text) pairs worth turning into sprites, text_sprite_sheet lays those labels out on
 * one large page by id, and with_text_sprites swaps matching labels for image elements. The calls
 * run in that order, and the TextSprite vector given to with_text_sprites runs parallel to the
 * keys. The helpers build a page whose style sheet and symbol sit in defs, and repeat a label
 * enough times to reach kMinLabelsOfTextSprites.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/text_sprites.hpp"

namespace vorlia {
namespace {

// The body goes after defs, so its labels count as the page's own and not as definitions.
std::string page_with(std::string_view css, std::string_view body) {
  std::string svg = "<svg width=\"100\" height=\"100\"><defs><style>";
  svg += css;
  svg += "</style><symbol id=\"n\"/></defs>";
  svg += body;
  svg += "</svg>";
  return svg;
}

// Plain concatenation; times 0 gives an empty string.
std::string repeated(std::string_view text, size_t times) {
  std::string out;
  for (size_t k = 0; k < times; ++k) out += text;
  return out;
}

// A fixed pixel size and a plain colour, so the class checks in the style sheet test let tick-text
// through.
constexpr std::string_view kCss = ".tick-text { font-size: 12px; fill: #e2e2e2; text-anchor: end; }";

struct LabelRow {
  std::string_view label;
  bool sprite;
};

// Every row is repeated exactly kMinLabelsOfTextSprites times, so the label's own shape alone
// decides. Entity-escaped text still passes. A fractional x, a transform, a second class, an
// opacity attribute, a tspan child, empty text or an x too large for the sprite's coordinates each
// refuse the label.
TEST(TextSprites, OnlyPlainLabelsAtWholePixelsBecomeSprites) {
  const LabelRow rows[] = {
      {"<text x=\"10\" y=\"-20\" class=\"tick-text\">/16</text>", true},
      {"<text x=\"10\" y=\"20\" class=\"tick-text\">&lt;1&amp;2&gt;</text>", true},
      {"<text x=\"10.5\" y=\"20\" class=\"tick-text\">/16</text>", false},
      {"<text x=\"10\" y=\"20\" transform=\"rotate(-90, 40, 32)\" class=\"tick-text\">#1</text>", false},
      {"<text x=\"10\" y=\"20\" class=\"tick-text other\">/16</text>", false},
      {"<text x=\"10\" y=\"20\" class=\"tick-text\" opacity=\"0.5\">/16</text>", false},
      {"<text x=\"10\" y=\"20\" class=\"tick-text\"><tspan>/16</tspan></text>", false},
      {"<text x=\"10\" y=\"20\" class=\"tick-text\"></text>", false},
      {"<text x=\"99999999999999\" y=\"20\" class=\"tick-text\">/16</text>", false},
  };
  for (const LabelRow& row : rows) {
    const std::string svg = page_with(kCss, repeated(row.label, kMinLabelsOfTextSprites));
    const std::vector<TextSpriteKey> keys = text_sprite_keys(svg);
    // All copies are identical, so an accepted row gives exactly one key.
    EXPECT_EQ(keys.size(), row.sprite ? 1u : 0u) << row.label;
    // Each key gets the same sprite; a refused row passes an empty vector.
    const std::string out = with_text_sprites(svg, keys,
                                              std::vector<TextSprite>(keys.size(), {"s.png", -9, -8, 9, 10}));
    EXPECT_EQ(out.find("<image href=\"s.png\"") != std::string::npos, row.sprite) << row.label;
    // A refused label must leave the page byte for byte as it was.
    if (!row.sprite) {
      EXPECT_EQ(out, svg);
    }
  }
}

// The threshold counts the repeating labels together: half the count each of a and b qualifies
// both, in order of first appearance. The label that occurs once is never a key.
TEST(TextSprites, EachLabelOnceAndOnlyWhenEnoughOfThemRepeat) {
  const std::string_view a = "<text x=\"1\" y=\"2\" class=\"tick-text\">/8</text>";
  const std::string_view b = "<text x=\"3\" y=\"4\" class=\"speed-text\">1x</text>";
  const std::string_view once = "<text x=\"5\" y=\"6\" class=\"speed-text\">2x</text>";
  const size_t half = kMinLabelsOfTextSprites / 2;
  EXPECT_EQ(text_sprite_keys(page_with(kCss, repeated(std::string(a) + std::string(b), half) + std::string(once))),
            (std::vector<TextSpriteKey>{{"tick-text", "/8"}, {"speed-text", "1x"}}));
  // Min − 1 copies of a plus one unique label fall short, even though the page then holds the
  // minimum number of labels.
  EXPECT_TRUE(text_sprite_keys(page_with(kCss, repeated(a, kMinLabelsOfTextSprites - 1) + std::string(once))).empty());
  // Labels in the definitions are not the page's.
  std::string defined = "<svg><defs>" + repeated(a, kMinLabelsOfTextSprites) + "</defs></svg>";
  EXPECT_TRUE(text_sprite_keys(defined).empty());
}

TEST(TextSprites, OnlyWhenTheStyleSheetStylesALabelByItsClass) {
  const std::string body = repeated(
      "<text x=\"1\" y=\"2\" class=\"tick-text\">/8</text><text x=\"1\" y=\"2\" class=\"speed-text\">1x</text>",
      kMinLabelsOfTextSprites);
  // Joins the classes of the returned keys in key order, each followed by a space.
  const auto classes_with = [&body](std::string_view css) {
    std::string classes;
    for (const TextSpriteKey& key : text_sprite_keys(page_with(css, body))) {
      classes += key.css_class;
      classes += ' ';
    }
    return classes;
  };
  EXPECT_EQ(classes_with(""), "tick-text speed-text ");
  // Grouped class selectors, an id rule, a comment holding selector-like text and a compound .a.b
  // rule leave both classes in.
  EXPECT_EQ(classes_with(".tick-text, .speed-text { fill: #fff } #decoration-gradient { --c: #fff }"
                         " /* text > * :hover */ .a.b { fill: red }"),
            "tick-text speed-text ");
  // A rule that may paint or size a class by where it stands leaves that class out.
  EXPECT_EQ(classes_with(".speed-text { fill: url(#g) }"), "tick-text ");
  // A percentage size depends on the parent, so tick-text drops out even when the rule names other
  // classes too.
  EXPECT_EQ(classes_with(".tick-text, .other { font-size: 50% }"), "speed-text ");
  EXPECT_EQ(classes_with(".tick-text { font-size: 2vw }"), "speed-text ");
  // vw inside a font name is not a unit, so the class stays.
  EXPECT_EQ(classes_with(".tick-text { font-family: vwfont }"), "tick-text speed-text ");
  // Rules that select by anything but classes and ids leave out every label.
  for (std::string_view css :
       {"text { fill: red }", "svg .tick-text { fill: red }", ".tick-text:first-child {}", "svg > .a {}", "* {}",
        "[class] {}", "@media (max-width: 10px) { .a { fill: red } }", ".a { fill: red", ".a { b { } }"})
    EXPECT_EQ(classes_with(css), "") << css;
}

// The sheet copies the page's defs, sets an 8192-square page with both namespaces, and places the
// keys in order at 4096,4096 with ids numbered from 0. The text is written as given, so an already
// escaped &amp; stays single-escaped.
TEST(TextSprites, SheetHoldsEachLabelAtTheOriginByIdUnderTheDefinitions) {
  const std::string svg = page_with(kCss, "");
  const std::vector<TextSpriteKey> keys{{"tick-text", "/8"}, {"speed-text", "&amp;"}};
  EXPECT_EQ(text_sprite_sheet(svg, keys),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8192\" "
            "height=\"8192\"><defs><style>" +
                std::string(kCss) +
                "</style><symbol id=\"n\"/></defs><text id=\"vorlia-text-sprite-0\" x=\"4096\" y=\"4096\" "
                "class=\"tick-text\">/8</text><text id=\"vorlia-text-sprite-1\" x=\"4096\" y=\"4096\" "
                "class=\"speed-text\">&amp;</text></svg>");
  // The page's own ids must not be taken for the sheet's.
  EXPECT_EQ(text_sprite_sheet(page_with(kCss, "<g id=\"vorlia-text-sprite-0\"/>"), keys), "");
  // A page without a style sheet in defs also gives no sheet.
  EXPECT_EQ(text_sprite_sheet("<svg><text/></svg>", keys), "");
}

// /8 lands at 100 + (−19) = 81 and −20 + (−11) = −31, 20 by 14, with & in the href escaped. The
// default sprite for 1x leaves it as text; /4 is not a key, and the line is not a label.
TEST(TextSprites, LabelsBecomeImagesAtTheirOriginPlusTheSpriteOffset) {
  const std::string svg = page_with(kCss,
                                    "<line/><text x=\"100\" y=\"-20\" class=\"tick-text\">/8</text>"
                                    "<text x=\"7\" y=\"8\" class=\"speed-text\">1x</text>"
                                    "<text x=\"7\" y=\"8\" class=\"tick-text\">/4</text>");
  const std::vector<TextSpriteKey> keys{{"tick-text", "/8"}, {"speed-text", "1x"}};
  // A sprite that could not be written leaves its labels as they were.
  EXPECT_EQ(with_text_sprites(svg, keys, std::vector<TextSprite>{{"a&.png", -19, -11, 20, 14}, {}}),
            page_with(kCss,
                      "<line/><image href=\"a&amp;.png\" x=\"81\" y=\"-31\" width=\"20\" height=\"14\"/>"
                      "<text x=\"7\" y=\"8\" class=\"speed-text\">1x</text>"
                      "<text x=\"7\" y=\"8\" class=\"tick-text\">/4</text>"));
}

}  // namespace
}  // namespace vorlia
