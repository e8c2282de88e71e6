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
// The drawing is a well-formed document, or one of the renderer's errors, or
// FractionError for positions beyond the fraction range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/render_svg.hpp"
#include "drawing/segment_drawer.hpp"
#include "fuzz_checks.hpp"
#include "lyric/lyric.hpp"
#include "score/open_chart.hpp"
#include "score/read_sus.hpp"
#include "score/timeline.hpp"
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

// Roughly the curve pieces the slide bodies take: every start draws its body
// to the next end of its chain, in every segment the chain's bars cross.
// Links that do not run forward count as nothing, as in the renderer's check.
uint64_t slide_pieces(const Score& score) {
  const size_t count = score.notes.size();
  std::vector<uint64_t> pieces(count, 0);
  std::vector<int64_t> low(count, INT64_MAX), high(count, INT64_MIN);
  auto head_of = [&](size_t k, const Slide& point) {
    return point.head >= 0 && static_cast<size_t>(point.head) < count ? static_cast<size_t>(point.head) : k;
  };
  for (size_t k = 0; k < count; ++k) {
    if (const auto* point = std::get_if<Slide>(&score.notes[k])) {
      const size_t head = head_of(k, *point);
      const int64_t bar = fraction_floor(point->bar);
      low[head] = std::min(low[head], bar);
      high[head] = std::max(high[head], bar);
    }
  }
  uint64_t total = 0;
  for (size_t k = count; k-- > 0;) {
    const auto* point = std::get_if<Slide>(&score.notes[k]);
    if (point == nullptr || point->type == 2 || point->next <= static_cast<int64_t>(k) ||
        static_cast<size_t>(point->next) >= count)
      continue;
    pieces[k] = 1 + pieces[static_cast<size_t>(point->next)];
    if (point->type != 1) continue;
    const size_t head = head_of(k, *point);
    // Bars beyond the drawing cap were skipped before this is asked.
    const uint64_t span = static_cast<uint64_t>(std::clamp<int64_t>(high[head], -fuzz::kMaxFuzzBars, fuzz::kMaxFuzzBars) -
                                                std::clamp<int64_t>(low[head], -fuzz::kMaxFuzzBars, fuzz::kMaxFuzzBars));
    total += pieces[k] * (span + 2);
    if (total > 1'000'000'000) return total;
  }
  return total;
}

// Bars walked and elements written grow with the last bar, the beats per bar
// and the events (every segment lists them all): inputs that would make one
// run slow are skipped.
bool cheap_to_draw(const Score& score) {
  if (!fuzz::drawable_length(score)) return false;
  int64_t last = 1;
  for (uint64_t index : score.active_notes)
    if (index < score.notes.size()) last = std::max(last, fraction_floor(note_base(score.notes[index]).bar) + 1);
  int64_t beats = 4;
  for (const Event& event : score.events)
    if (event.bar_length) beats = std::max<int64_t>(beats, std::min<int64_t>(fraction_floor(*event.bar_length), 1'000'000) + 1);
  const int64_t per_bar = beats + 16 + int64_t(score.events.size());
  return last * per_bar <= 300'000;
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
  if (!cheap_to_draw(score)) return -1;
  // Long slide chains are drawn only when the renderer refuses them up front;
  // otherwise they are skipped, as they take long to draw.
  const bool heavy_slides = slide_pieces(score) > 300'000;
  const Lyric lyric = read_lyric(parts[1]);

  Settings settings = read_settings(parts[4]);
  settings.arguments.note_host = std::string(parts[2]);
  if (!parts[3].empty()) settings.arguments.style_sheet = std::string(parts[3]);
  DrawingOptions options = build_options(std::move(settings.arguments));
  options.marks = std::move(settings.marks);
  if (settings.note_size) options.note_size = *settings.note_size;
  if (settings.lane_width) options.lane_width = *settings.lane_width;
  if (settings.time_height) options.time_height = *settings.time_height;

  try {
    if (heavy_slides) {
      auto segments = segment_bars(score);
      if (!segments || !check_note_links(score)) return -1;
      SegmentDrawer drawer(score, nullptr, options, {});
      if (drawer.check_slide_size(*segments, 0)) return -1;
      auto refused = render_svg(score, lyric.words.empty() ? nullptr : &lyric, options);
      fuzz::require(!refused && refused.error().fault == DrawFault::drawing_too_large,
                    "slide bodies refused by the check are drawn");
      return 0;
    }
    auto svg = render_svg(score, lyric.words.empty() ? nullptr : &lyric, options);
    if (!svg) {
      fuzz::require(svg.error().fault != DrawFault::broken_score, "a read score counts as broken");
      fuzz::require(!svg.error().text.empty(), "empty drawing error text");
      return 0;
    }
    fuzz::check_xml(*svg);
  } catch (const FractionError&) {
  }
  return 0;
}
