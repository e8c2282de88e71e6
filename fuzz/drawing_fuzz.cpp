// Drawing: the input is up to five parts split at "\n~~\n":
//
//   chart (SUS, or chart JSON when it looks like JSON)
//   lyric text
//   note host (as given, any bytes)
//   style sheet (as given)
//   settings, one a line:
//     skill | fever END SCORE | solo X... | multi X... | range CLASS FROM TO |
//     text CLASS AT WORDS... | generator TEXT | extension TEXT |
//     note_size N | lane_width N | time_height X
//
// The drawing is a well-formed document within the size bound document_size
// gives, the same whole or in pieces; or one of the renderer's errors, which
// document_size gives too; or FractionError for positions beyond the
// fraction range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "chart/open_chart.hpp"
#include "drawing/render_svg.hpp"
#include "fuzz_checks.hpp"
#include "lyric/lyric.hpp"
#include "score/read_sus.hpp"
#include "score/timeline.hpp"
#include "text/utf8.hpp"
#include "xml_check.hpp"

namespace {

using namespace vorlia;

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The rest of the line after the first `count` words and their spaces.
std::string_view after_words(std::string_view line, size_t count) {
  size_t at = 0;
  for (size_t k = 0; k < count && at < line.size(); ++k) {
    while (at < line.size() && line[at] == ' ') ++at;
    while (at < line.size() && line[at] != ' ') ++at;
  }
  if (at < line.size()) ++at;
  return line.substr(std::min(at, line.size()));
}

double number(std::string_view word) { return parse_double(word).value_or(0.0); }
Fraction bar(std::string_view word) { return parse_fraction(word).value_or(Fraction{}); }
int32_t small_int(std::string_view word) {
  const int64_t value = parse_int64(word).value_or(0);
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

struct Settings {
  OptionArguments arguments;
  std::vector<OverlayMark> marks;
  std::optional<int32_t> note_size;
  std::optional<int32_t> lane_width;
  std::optional<double> time_height;
};

Settings read_settings(std::string_view text) {
  Settings settings;
  auto& meta = settings.arguments.music_meta;
  auto music = [&]() -> MusicMeta& {
    if (!meta) meta.emplace();
    return *meta;
  };
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    const auto words = words_of(line);
    if (words.empty()) continue;
    const std::string_view key = words[0];
    auto word = [&](size_t k) { return k < words.size() ? words[k] : std::string_view{}; };
    if (key == "skill") {
      settings.arguments.skill = true;
    } else if (key == "fever") {
      music().fever_end_time = number(word(1));
      music().fever_score = number(word(2));
    } else if (key == "solo" || key == "multi") {
      auto& list = key == "solo" ? music().skill_score_solo : music().skill_score_multi;
      for (size_t k = 1; k < words.size(); ++k) list.push_back(number(words[k]));
    } else if (key == "range") {
      settings.marks.push_back(RangeMark{std::string(word(1)), bar(word(2)), bar(word(3))});
    } else if (key == "text") {
      settings.marks.push_back(TextMark{std::string(word(1)), std::string(after_words(line, 3)), bar(word(2))});
    } else if (key == "generator") {
      settings.arguments.generator = std::string(after_words(line, 1));
    } else if (key == "extension") {
      settings.arguments.note_asset_extension = std::string(after_words(line, 1));
    } else if (key == "note_size") {
      settings.note_size = small_int(word(1));
    } else if (key == "lane_width") {
      settings.lane_width = small_int(word(1));
    } else if (key == "time_height") {
      settings.time_height = number(word(1));
    }
  }
  return settings;
}

// Drawings whose size bound passes this are skipped: one would take seconds
// under the sanitizers. The renderer's own limit is far higher.
constexpr uint64_t kMaxFuzzDocumentBytes = uint64_t{8} << 20;

// The pieces joined, checked against the measure that came with them.
std::string joined(const SvgPieces& svg) {
  std::string document;
  for (const std::string& piece : svg.pieces) {
    fuzz::require(!piece.empty(), "empty document piece");
    document += piece;
  }
  Utf8Extent extent;
  fuzz::require(svg.utf8 && add_utf8_extent(extent, document), "a document that is not UTF-8");
  fuzz::require(extent.characters == svg.extent.characters && extent.widest == svg.extent.widest,
                "the pieces' measure differs from the document's");
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parts = fuzz::split_parts(input, 5);

  Score score;
  if (looks_like_json(parts[0])) {
    try {
      auto chart = chart_from_json(parts[0]);
      if (!chart) return 0;
      score = std::move(*chart);
    } catch (const FractionError&) {
      return 0;
    }
  } else {
    score = read_sus(parts[0]);
  }
  if (!fuzz::drawable_length(score)) return -1;
  const Lyric lyric = read_lyric(parts[1]);
  const Lyric* lyric_given = lyric.words.empty() ? nullptr : &lyric;

  Settings settings = read_settings(parts[4]);
  settings.arguments.note_host = std::string(parts[2]);
  if (!parts[3].empty()) settings.arguments.style_sheet = parts[3];
  DrawingOptions options = build_options(std::move(settings.arguments));
  options.marks = std::move(settings.marks);
  if (settings.note_size) options.note_size = *settings.note_size;
  if (settings.lane_width) options.lane_width = *settings.lane_width;
  if (settings.time_height) options.time_height = *settings.time_height;

  try {
    // The size count refuses what drawing refuses, and its bound holds.
    TimeCaches caches;
    auto size_count = document_size(score, caches, lyric_given, options);
    if (size_count && size_count->bound > kMaxFuzzDocumentBytes) return -1;
    // Half the inputs go through the piecewise writer.
    const bool in_pieces = (size & 1) != 0;
    std::expected<std::string, DrawError> svg;
    if (in_pieces) {
      auto pieces = render_svg_pieces(score, caches, lyric_given, options);
      if (pieces)
        svg = joined(*pieces);
      else
        svg = std::unexpected(pieces.error());
    } else {
      svg = render_svg(score, caches, lyric_given, options);
    }
    if (!svg) {
      fuzz::require(svg.error().kind != ErrorKind::broken_score, "a read score counts as broken");
      fuzz::require(!svg.error().text.empty(), "empty drawing error text");
      fuzz::require(!size_count && size_count.error().kind == svg.error().kind,
                    "the size count and the drawing disagree on a refusal");
      return 0;
    }
    fuzz::require(size_count.has_value(), "the size count refuses a drawing that is made");
    fuzz::require(svg->size() <= size_count->bound, "the document is larger than its size bound");
    fuzz::check_xml(*svg);
    // Small documents are made both ways and must agree.
    if (svg->size() <= 64 * 1024) {
      if (in_pieces) {
        auto whole = render_svg(score, caches, lyric_given, options);
        fuzz::require(whole && *whole == *svg, "render_svg differs from its pieces");
      } else {
        auto pieces = render_svg_pieces(score, caches, lyric_given, options);
        fuzz::require(pieces && joined(*pieces) == *svg, "render_svg_pieces differs from render_svg");
      }
    }
  } catch (const FractionError&) {
  }
  return 0;
}
