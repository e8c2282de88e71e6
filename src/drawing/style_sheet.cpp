/*
 * Holds the default CSS as one string constant and reads the title and subtitle font sizes out of
 * that same text at compile time, so the exported sizes follow any edit to the sheet. font_size_in
 * scans the raw text, and the static_assert stops the build if either rule loses its pixel size.
 * The exported functions hand back these constants.
 */
#include "drawing/style_sheet.hpp"

namespace vorlia {

namespace {

// font_size_in parses this text, so the .title and .subtitle rules must keep their selector at a
// line start followed by " {", and a "font-size: Npx;" property.
constexpr std::string_view kDefaultStyleSheet = R"css(.bar-line {
    stroke: #e2e2e2;
    stroke-width: 4;
}

.bar-count-flag {
    stroke: #ffffff;
    stroke-width: 4;
}

.bar-count-text {
    font-size: 12px;
    font-weight: 900;
    font-family: Avenir;
    fill: #ffffff;
    text-anchor: start;
}

.beat-line {
    stroke: #e2e2e2;
    stroke-width: 1;
}

.lane-line {
    stroke: #e2e2e2;
    stroke-width: 1;
}

.event-flag {
    stroke: #fee300;
    stroke-width: 4;
}

.event-text {
    font-size: 12px;
    font-weight: 900;
    font-family: Avenir;
    fill: #fee300;
    text-anchor: start;
}

.speed-line {
    stroke: #ff33ff;
    stroke-width: 1;
}

.speed-text {
    font-size: 12px;
    font-family: Avenir;
    fill: #ff33ff;
    text-anchor: end;
}

.lyric-text {
    font-size: 12px;
    font-family: "ヒラギノ角ゴ Pro W3", "Hiragino Kaku Gothic Pro", Osaka, メイリオ, Meiryo, "ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ ゴシック" , "MS Gothic", "Noto Sans CJK JP", TakaoPGothic, sans-serif;
    fill: #ffffff;
    text-anchor: start;
}

.slide {
    fill: #c9fce2cc
}

.slide-critical {
    fill: #fcf1c3cc
}

.decoration {
    fill: url(#decoration-gradient);
}

#decoration-gradient {
    --color-start: #c9fce299;
    --color-stop: #c9fce233;
}

.decoration-critical {
    fill: url(#decoration-critical-gradient);
}

#decoration-critical-gradient {
    --color-start: #fcf1c399;
    --color-stop: #fcf1c333;
}

.tick-text {
    font-size: 12px;
    font-family: Avenir;
    fill: #e2e2e2;
    text-anchor: end;
}

.tick-line {
    stroke: #e2e2e2;
    stroke-width: 1;
}

.meta-line {
    stroke: #e2e2e2;
    stroke-width: 2;
}

.title {
    font-size: 96px;
    font-weight: 900;
    font-family: "ヒラギノ角ゴ Pro W3", "Hiragino Kaku Gothic Pro", Osaka, メイリオ, Meiryo, "ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ ゴシック" , "MS Gothic", "Noto Sans CJK JP", TakaoPGothic, sans-serif;
    fill: #ffffff;
    text-anchor: start;
}

.subtitle {
    font-size: 48px;
    font-weight: 700;
    font-family: "ヒラギノ角ゴ Pro W3", "Hiragino Kaku Gothic Pro", Osaka, メイリオ, Meiryo, "ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ ゴシック" , "MS Gothic", "Noto Sans CJK JP", TakaoPGothic, sans-serif;
    fill: #ffffff;
    text-anchor: start;
}

.lane {
    fill: #CFD8DC;
}

.background {
    fill: #FFFFFF;
}

.meta {
    fill: #FFFFFF;
}

/* skill */

.skill-duration {
    fill: #78909C;
}

.skill-perfect {
    fill: #90A4AE;
}

.skill-great {
    fill: #B0BEC5;
}

.skill-score {
    font-size: 38px;
    /*font-weight: 900;*/
    font-family: Osaka;
    fill: black;
    text-anchor: start;
    /*text-shadow: black 0.1em 0.1em 0.2em;*/
}

.fever-duration {
    fill: #ECEFF1;
})css";

// The pixels of the first `font-size: Npx` in the rule of `selector`, a
// rule that starts a line; 0 when there is none.
constexpr int64_t font_size_in(std::string_view sheet, std::string_view selector) noexcept {
  size_t rule = 0;
  while (true) {
    rule = sheet.find(selector, rule);
    if (rule == std::string_view::npos) return 0;
    // A match counts only at a line start with " {" right after it, so a longer selector such as
    // ".title-bar" is skipped and the search resumes past it.
    if ((rule == 0 || sheet[rule - 1] == '\n') && sheet.substr(rule + selector.size()).starts_with(" {")) break;
    rule += selector.size();
  }
  // The body runs to the rule's first '}'; without one, find gives npos and substr keeps the rest
  // of the sheet.
  const std::string_view body = sheet.substr(rule, sheet.find('}', rule) - rule);
  constexpr std::string_view kProperty = "font-size: ";
  const size_t at = body.find(kProperty);
  if (at == std::string_view::npos) return 0;
  int64_t pixels = 0;
  size_t digit = at + kProperty.size();
  // Digits build the value until a non-digit appears or pixels reaches 100000, which stops the
  // product from overflowing; "96px;" gives 9, then 96, and stops at 'p'.
  for (; digit < body.size() && body[digit] >= '0' && body[digit] <= '9' && pixels < 100000; ++digit)
    pixels = pixels * 10 + (body[digit] - '0');
  // The digits must be followed directly by "px;", so "1.5em;" or a number cut off by the cap
  // yields 0.
  return body.substr(digit).starts_with("px;") ? pixels : 0;
}

// Evaluated while compiling; the sheet above gives 96 here and 48 for the subtitle.
constexpr int64_t kTitleFontSize = font_size_in(kDefaultStyleSheet, ".title");
constexpr int64_t kSubtitleFontSize = font_size_in(kDefaultStyleSheet, ".subtitle");
static_assert(kTitleFontSize > 0 && kSubtitleFontSize > 0, "the header's width is reckoned from these");

}  // namespace

std::string_view default_style_sheet() noexcept { return kDefaultStyleSheet; }

int64_t default_title_font_size() noexcept { return kTitleFontSize; }

int64_t default_subtitle_font_size() noexcept { return kSubtitleFontSize; }

}  // namespace vorlia
