/*
 * Checks how drawing options are built. The default style sheet is compared byte for byte with one
 * rebuilt from a table of rules. Other tests cover the defaults build_options fills in, how given
 * arguments override or extend them, how the note asset extension is normalised, and how the font
 * list helpers treat blank entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/options.hpp"
#include "drawing/style_sheet.hpp"

using namespace vorlia;

namespace {

// The sheet rebuilt from its rules, independently of how it is stored.
std::string expected_default_sheet() {
  // The font family list is shared by the lyric, title and subtitle rules and is matched byte for
  // byte, including the space before one of its commas.
  const std::string f =
      "\"\xe3\x83\x92\xe3\x83\xa9\xe3\x82\xae\xe3\x83\x8e\xe8\xa7\x92\xe3\x82\xb4 Pro W3\", "
      "\"Hiragino Kaku Gothic Pro\", Osaka, \xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xaa\xe3\x82\xaa, Meiryo, "
      "\"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf\", \"MS PGothic\", "
      "\"\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf\" , \"MS Gothic\", "
      "\"Noto Sans CJK JP\", TakaoPGothic, sans-serif";
  struct Rule {
    std::string selector;
    std::vector<std::string> declarations;
  };
  // Rules are emitted in this order, so reordering the table changes the expected sheet.
  const std::vector<Rule> rules = {
      {".bar-line", {"stroke: #e2e2e2", "stroke-width: 4"}},
      {".bar-count-flag", {"stroke: #ffffff", "stroke-width: 4"}},
      {".bar-count-text",
       {"font-size: 12px", "font-weight: 900", "font-family: Avenir", "fill: #ffffff", "text-anchor: start"}},
      {".beat-line", {"stroke: #e2e2e2", "stroke-width: 1"}},
      {".lane-line", {"stroke: #e2e2e2", "stroke-width: 1"}},
      {".event-flag", {"stroke: #fee300", "stroke-width: 4"}},
      {".event-text",
       {"font-size: 12px", "font-weight: 900", "font-family: Avenir", "fill: #fee300", "text-anchor: start"}},
      {".speed-line", {"stroke: #ff33ff", "stroke-width: 1"}},
      {".speed-text", {"font-size: 12px", "font-family: Avenir", "fill: #ff33ff", "text-anchor: end"}},
      {".lyric-text", {"font-size: 12px", "font-family: " + f, "fill: #ffffff", "text-anchor: start"}},
      {".slide", {"fill: #c9fce2cc"}},
      {".slide-critical", {"fill: #fcf1c3cc"}},
      {".decoration", {"fill: url(#decoration-gradient)"}},
      {"#decoration-gradient", {"--color-start: #c9fce299", "--color-stop: #c9fce233"}},
      {".decoration-critical", {"fill: url(#decoration-critical-gradient)"}},
      {"#decoration-critical-gradient", {"--color-start: #fcf1c399", "--color-stop: #fcf1c333"}},
      {".tick-text", {"font-size: 12px", "font-family: Avenir", "fill: #e2e2e2", "text-anchor: end"}},
      {".tick-line", {"stroke: #e2e2e2", "stroke-width: 1"}},
      {".meta-line", {"stroke: #e2e2e2", "stroke-width: 2"}},
      {".title", {"font-size: 96px", "font-weight: 900", "font-family: " + f, "fill: #ffffff", "text-anchor: start"}},
      {".subtitle",
       {"font-size: 48px", "font-weight: 700", "font-family: " + f, "fill: #ffffff", "text-anchor: start"}},
      {".lane", {"fill: #CFD8DC"}},
      {".background", {"fill: #FFFFFF"}},
      {".meta", {"fill: #FFFFFF"}},
      {".skill-duration", {"fill: #78909C"}},
      {".skill-perfect", {"fill: #90A4AE"}},
      {".skill-great", {"fill: #B0BEC5"}},
      {".skill-score",
       {"font-size: 38px", "/*font-weight: 900;*/", "font-family: Osaka", "fill: black", "text-anchor: start",
        "/*text-shadow: black 0.1em 0.1em 0.2em;*/"}},
      {".fever-duration", {"fill: #ECEFF1"}},
  };
  std::string sheet;
  for (const Rule& rule : rules) {
    // Rules are separated by one blank line, with none before the first.
    if (!sheet.empty()) sheet += "\n\n";
    // A comment header, followed by a blank line, opens the block of skill rules.
    if (rule.selector == ".skill-duration") sheet += "/* skill */\n\n";
    sheet += rule.selector + " {\n";
    for (const std::string& declaration : rule.declarations) {
      // The two slide fills and the commented-out declarations are written without a semicolon;
      // every other declaration ends with one.
      bool bare = rule.selector == ".slide" || rule.selector == ".slide-critical" || declaration.starts_with("/*");
      // Each declaration is indented by four spaces.
      sheet += "    " + declaration + (bare ? "\n" : ";\n");
    }
    sheet += "}";
  }
  return sheet;
}

TEST(DrawingStyleSheet, DefaultIsExact) {
  // The length, 2712 bytes, is pinned as well as the content.
  EXPECT_EQ(default_style_sheet().size(), 2712u);
  EXPECT_EQ(std::string(default_style_sheet()), expected_default_sheet());
}

TEST(DrawingBuildOptions, Defaults) {
  DrawingOptions options = build_options({});
  EXPECT_EQ(options.style_sheet, default_style_sheet());
  EXPECT_EQ(options.note_asset_extension, "png");
  EXPECT_EQ(options.generator, "Marrowlight");
  EXPECT_TRUE(options.note_host.ends_with("/live/note/custom01"));
  EXPECT_TRUE(options.note_host.starts_with("https://"));
  EXPECT_FALSE(options.skill);
  EXPECT_FALSE(options.music_meta.has_value());
  EXPECT_TRUE(options.marks.empty());
  // The lane count and lane width multiply to the 192-unit lane area that the segment tests draw.
  EXPECT_EQ(options.lane_count * options.lane_width, 192);
  // A default-constructed DrawingOptions already carries the default sheet without going through
  // build_options.
  EXPECT_EQ(DrawingOptions{}.style_sheet, default_style_sheet());
}

TEST(DrawingBuildOptions, GivenValues) {
  OptionArguments arguments;
  arguments.note_host = "http://host/notes/";
  // An empty generator is kept as given rather than replaced by the default.
  arguments.generator = "";
  arguments.style_sheet = ".lane { fill: red; }";
  arguments.skill = true;
  arguments.music_meta = MusicMeta{{0.1}, {0.2}, 0.0, 0.05};
  arguments.font_paths = std::vector<std::string>{"", " ", "a.ttf"};
  arguments.font_dirs = std::vector<std::string>{" fonts "};
  DrawingOptions options = build_options(arguments);
  EXPECT_EQ(options.note_host, "http://host/notes/");
  EXPECT_EQ(options.generator, "");
  // A given sheet is appended to the default after a newline instead of replacing it.
  EXPECT_EQ(options.style_sheet, std::string(default_style_sheet()) + "\n.lane { fill: red; }");
  EXPECT_TRUE(options.skill);
  ASSERT_TRUE(options.music_meta.has_value());
  EXPECT_EQ(options.music_meta->fever_score, 0.05);
  // Empty and whitespace-only font paths are dropped, and the rest are kept.
  EXPECT_EQ(options.font_paths, std::vector<std::string>{"a.ttf"});
  // Font directories are kept as given, surrounding spaces included.
  EXPECT_EQ(options.font_dirs, std::vector<std::string>{" fonts "});
}

struct ExtensionCase {
  const char* given;
  const char* stored;
};

// PrintToString escapes the non-ASCII bytes, so test names and failures stay readable.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << testing::PrintToString(c.given); }

class DrawingAssetExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(DrawingAssetExtension, Normalized) {
  OptionArguments arguments;
  arguments.note_asset_extension = GetParam().given;
  EXPECT_EQ(build_options(arguments).note_asset_extension, GetParam().stored);
}

// Surrounding whitespace and leading dots are stripped and ASCII letters are lowercased. A dot
// after other text stays ("a.B" gives "a.b"), a string of only dots becomes empty, and non-ASCII
// bytes pass through while the ASCII letter after them is lowercased.
INSTANTIATE_TEST_SUITE_P(Table, DrawingAssetExtension,
                         testing::Values(ExtensionCase{" .WebP ", "webp"}, ExtensionCase{"...", ""},
                                         ExtensionCase{"", ""}, ExtensionCase{"..PnG", "png"},
                                         ExtensionCase{"a.B", "a.b"}, ExtensionCase{"\xc3\x84X", "\xc3\x84x"}));

TEST(DrawingFontLists, AddAndSet) {
  DrawingOptions options;
  // The add helpers ignore whitespace-only entries but keep other entries untrimmed, as the "
  // x.otf" below shows.
  add_font_dir(options, "   ");
  EXPECT_TRUE(options.font_dirs.empty());
  add_font_dir(options, "/usr/share/fonts");
  add_font_path(options, "\t");
  add_font_path(options, " x.otf");
  EXPECT_EQ(options.font_dirs, std::vector<std::string>{"/usr/share/fonts"});
  EXPECT_EQ(options.font_paths, std::vector<std::string>{" x.otf"});
  // set_font_paths replaces the whole list and drops blanks.
  set_font_paths(options, {"", "  ", "y.ttf"});
  EXPECT_EQ(options.font_paths, std::vector<std::string>{"y.ttf"});
  // Setting an empty list clears it.
  set_font_dirs(options, {});
  EXPECT_TRUE(options.font_dirs.empty());
}

}  // namespace
