#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chart/open_chart.hpp"
#include "drawing/document_size.hpp"
#include "drawing/number_text.hpp"
#include "drawing/render_svg.hpp"
#include "lyric/lyric.hpp"
#include "score/read_sus.hpp"
#include "test_values.hpp"

using namespace vorlia;
using vorlia::test_values::note_at;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DrawingSize, NumberTextsStayWithinTheirWidths) {
  for (double value : {0.0,
                       -0.0,
                       1.0,
                       -1.0,
                       123456.5,
                       -999999.5,
                       1e6,
                       -1e-4,
                       0.000099999,
                       -1.23456789e-5,
                       1e300,
                       -1e308,
                       std::numeric_limits<double>::max(),
                       -std::numeric_limits<double>::min(),
                       -std::numeric_limits<double>::denorm_min(),
                       9.999995e-100,
                       kInf,
                       -kInf,
                       kNaN,
                       -kNaN}) {
    EXPECT_LE(format_number(value).size(), kFormatNumberBytes) << value;
  }
  for (int64_t value : {int64_t{0}, int64_t{9}, int64_t{10}, int64_t{-1}, int64_t{-10}, int64_t{99999},
                        std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    EXPECT_EQ(integer_bytes(value), std::to_string(value).size()) << value;
    EXPECT_LE(integer_bytes(value), kIntegerBytes);
  }
}

// The bytes of a document and the size counted for it.
struct Measured {
  size_t actual = 0;
  DocumentSize size;
};

// Draws the score and counts it; both must agree on whether it is drawn.
std::optional<Measured> measure(const Score& score, const Lyric* lyric, const DrawingOptions& options) {
  TimeCaches caches;
  auto size = document_size(score, caches, lyric, options);
  auto svg = render_svg(score, caches, lyric, options);
  EXPECT_EQ(size.has_value(), svg.has_value()) << (svg ? "" : svg.error().text);
  if (!size || !svg) return std::nullopt;
  return Measured{svg->size(), *size};
}

std::filesystem::path repository() { return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path(); }

std::vector<std::filesystem::path> charts_and_examples() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path shared = repository() / ".." / "shared" / "charts";
  for (const std::filesystem::path& folder : {shared / "sus", shared / "json", repository() / "examples"}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".sus" || entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

DrawingOptions sized(double time_height, int32_t lane_width, int32_t note_size) {
  DrawingOptions options;
  options.time_height = time_height;
  options.lane_width = lane_width;
  options.note_size = note_size;
  return options;
}

// The option sets every chart is counted under: the default, the overlay
// with a lyric, and narrow and wide drawings.
struct Variant {
  const char* name;
  DrawingOptions options;
  bool lyric;
};

std::vector<Variant> variants() {
  OptionArguments arguments;
  arguments.skill = true;
  arguments.music_meta = MusicMeta{{0.1, 0.2, 0.3}, {0.1, 0.25}, 90.0, 0.05};
  arguments.note_host = "notes";
  arguments.style_sheet = ".a { fill: red; }";
  return {{"plain", DrawingOptions{}, false},
          {"overlay", build_options(arguments), true},
          {"narrow", sized(40.0, 4, 6), false},
          {"wide", sized(2000.0, 64, 64), true}};
}

// The bound over the real size stays below this for real charts: the bound
// takes every coordinate at the widest the chart allows and every escaped
// byte at six; real charts write two to four digits and escape little.
// Measured: 1.22 to 1.64.
constexpr double kLooseness = 2.0;

TEST(DrawingSize, BoundHoldsForRealChartsAndExamples) {
  const std::vector<std::filesystem::path> files = charts_and_examples();
  ASSERT_FALSE(files.empty());
  const Lyric fallback = read_lyric("0: la/<li>/&\n4: x\n9: a//b\n");
  for (const auto& file : files) {
    auto score = open_chart(file.string());
    ASSERT_TRUE(score.has_value()) << file << ": " << score.error().text;
    std::filesystem::path lyric_file = file;
    lyric_file.replace_extension(".lyric");
    const Lyric own = std::filesystem::exists(lyric_file) ? read_lyric(read_text(lyric_file)) : fallback;
    for (const Variant& variant : variants()) {
      auto measured = measure(*score, variant.lyric ? &own : nullptr, variant.options);
      ASSERT_TRUE(measured) << file << " " << variant.name;
      EXPECT_GE(measured->size.bound, measured->actual) << file << " " << variant.name;
      EXPECT_LE(double(measured->size.bound), kLooseness * double(measured->actual)) << file << " " << variant.name;
    }
  }
}

Fraction at(int64_t numerator, int64_t denominator = 1) { return *new_fraction(numerator, denominator); }

// Every element many times over: taps of every kind, flicks in every
// direction and width, slides with relays, guides, criticals and traces,
// and an event on every bar with tempo, bar length, speed, section and
// text, the texts made of `text`.
Score busy_chart(int bars, const std::string& text) {
  Score score;
  score.meta.title = text;
  score.meta.artist = text;
  score.meta.jacket = text;
  score.meta.difficulty = text;
  score.meta.playlevel = text;
  for (int bar = 0; bar < bars; ++bar) {
    for (int step = 0; step < 8; ++step) {
      const Fraction when = at(int64_t(bar) * 8 + step, 8);
      const int32_t lane = 2 + (bar * 3 + step * 5) % 10;
      const int32_t width = 1 + (bar + step) % 12;
      if (step % 4 == 3) {
        score.notes.push_back(note_at(NoteKind::tap, when, lane, width, 1 + (bar % 6)));
        score.notes.push_back(note_at(NoteKind::directional, when, lane, width, 1 + (bar + step) % 6));
      } else {
        score.notes.push_back(note_at(NoteKind::tap, when, lane, width, 1 + step % 8));
      }
    }
    if (bar % 2 == 0 && bar + 2 <= bars) {
      for (int point = 0; point <= 8; ++point) {
        const int32_t type = point == 0 ? 1 : point == 8 ? 2 : (point % 2 ? 3 : 5);
        Note slide = note_at(NoteKind::slide, at(int64_t(bar) * 4 + point, 4), 4 + point % 3, 3, type);
        slide.channel = 1;
        score.notes.push_back(slide);
        Note guide = note_at(NoteKind::slide, slide.bar, 12, 2, point == 0 ? 1 : point == 8 ? 2 : 3);
        guide.guide = true;
        guide.channel = 2;
        score.notes.push_back(guide);
      }
    }
    Event event;
    event.bar = at(bar);
    event.bpm = at(60 + bar % 200, 1 + bar % 3);
    if (bar % 5 == 0) own_detail(event).bar_length = at(7 + bar % 9, 2);
    own_detail(event).section = text;
    own_detail(event).text = text;
    score.events.push_back(event);
    Event speed;
    speed.bar = at(int64_t(bar) * 3 + 1, 3);
    own_detail(speed).speed = std::array{kNaN, kInf, -1e300, -1.5e-300, 2.5}[size_t(bar) % 5];
    score.events.push_back(speed);
  }
  link_notes(score);
  normalize_events(score);
  return score;
}

// Texts at their worst: every byte escaped to six, or replaced.
std::string hostile_text(size_t repeats) {
  std::string text;
  for (size_t k = 0; k < repeats; ++k) text += "&\"<>\xff\x01\xe3\x81";
  return text;
}

TEST(DrawingSize, BoundHoldsForHostileCharts) {
  const std::string text = hostile_text(40);
  Lyric lyric;
  for (int k = 0; k < 200; ++k) lyric.words.push_back(LyricWord{text, at(k, 3)});
  // Far coordinates: every number at its widest.
  Score far_lanes = busy_chart(12, text);
  for (Note& note : far_lanes.notes) {
    note.lane = note.lane % 2 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    note.width = note.width % 2 ? std::numeric_limits<int32_t>::min() : -9;
  }
  struct Case {
    const char* name;
    Score score;
    DrawingOptions options;
  };
  DrawingOptions hostile_host;
  hostile_host.note_host = text;
  hostile_host.note_asset_extension = text;
  hostile_host.style_sheet = text;
  hostile_host.generator = text;
  hostile_host.skill = true;
  hostile_host.music_meta = MusicMeta{{kNaN, 1e300}, {-kInf}, 1e300, kNaN};
  hostile_host.marks = {RangeMark{text, at(-3), at(50)}, TextMark{text, text, at(1, 2)}, TextMark{text, text, at(7)}};
  std::vector<Case> cases = {
      {"default", busy_chart(40, text), DrawingOptions{}},
      {"hostile options", busy_chart(40, text), hostile_host},
      {"narrow", busy_chart(40, text), sized(1e-3, 1, 1)},
      {"wide", busy_chart(40, text), sized(1e6, 4000, 3000)},
      {"negative", busy_chart(40, text), sized(-360.0, -8, -16)},
      {"not a number", busy_chart(40, text), sized(kNaN, 16, 16)},
      {"far coordinates", far_lanes,
       sized(1e300, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min())},
  };
  // A title the page widens for by millions of pixels: the page's width
  // takes more digits than any coordinate of the columns.
  Score long_title = busy_chart(2, "x");
  long_title.meta.title = std::string(size_t(1) << 20, 'W');
  cases.push_back({"long title", long_title, DrawingOptions{}});
  const Lyric* const lyrics[] = {nullptr, &lyric};
  for (Case& item : cases) {
    for (const Lyric* words : lyrics) {
      auto measured = measure(item.score, words, item.options);
      ASSERT_TRUE(measured) << item.name;
      EXPECT_GE(measured->size.bound, measured->actual) << item.name;
    }
  }
}

// One note far out and many tempo changes: a flag per event in every one
// of 25,000 segments, refused by the count before anything is drawn.
TEST(DrawingSize, FarNoteWithManyEventsIsRefusedUpFront) {
  for (int events : {800, 200}) {
    Score score;
    score.notes.push_back(note_at(NoteKind::tap, at(99'999), 2, 1, 1));
    for (int k = 0; k < events; ++k) {
      Event tempo;
      tempo.bar = at(k, 16);
      tempo.bpm = at(120 + k % 60);
      score.events.push_back(tempo);
    }
    link_notes(score);
    normalize_events(score);
    TimeCaches caches;
    auto size = document_size(score, caches, nullptr, DrawingOptions{});
    ASSERT_FALSE(size.has_value()) << events;
    EXPECT_EQ(size.error().kind, ErrorKind::drawing_too_large);
    auto svg = render_svg(score, caches, nullptr, DrawingOptions{});
    ASSERT_FALSE(svg.has_value()) << events;
    EXPECT_EQ(svg.error().text, "drawing is too large: the SVG document would exceed 268435456 bytes");
  }
}

// Slide chains of many starts: each start's body runs on through the later
// starts to the chain's next end. The count keeps each point's share once;
// the bound holds for starts among relays (some carrying taps), hidden
// points, ends and guides, and 32,000 starts in one bar are refused at once
// (walked from every start, their count took seconds).
TEST(DrawingSize, ChainsOfManyStartsAreCountedOncePerPoint) {
  std::string text = "#BPM01: 150\n#00008: 01\n";
  for (int bar = 0; bar < 12; ++bar) {
    char line[96];
    // Channel a: start, relay, start, relay, hidden point, start, relay, end (every third bar).
    std::snprintf(line, sizeof line, "#%03d32a: 1333133353133%s\n", bar, bar % 3 == 2 ? "23" : "33");
    text += line;
    // Taps on the second relay of the bar, which the body then passes over.
    std::snprintf(line, sizeof line, "#%03d12: 0000000013000000\n", bar);
    text += line;
    // A guide chain of starts on channel b.
    std::snprintf(line, sizeof line, "#%03d98b: 1213%s\n", bar, bar == 11 ? "22" : "13");
    text += line;
  }
  Score score = read_sus(text);
  auto measured = measure(score, nullptr, DrawingOptions{});
  ASSERT_TRUE(measured);
  EXPECT_GE(measured->size.bound, measured->actual);
  TimeCaches caches;
  auto svg = render_svg(score, caches, nullptr, DrawingOptions{});
  ASSERT_TRUE(svg);
  for (const char* part : {"class=\"slide\"", "class=\"decoration\"", "notes_long_among.png"})
    EXPECT_NE(svg->find(part), std::string::npos) << part;

  std::string line = "#00032a: ";
  for (int k = 0; k < 32'000; ++k) line += "13";
  Score starts = read_sus(line);
  ASSERT_EQ(starts.notes.size(), 32'000u);
  TimeCaches starts_caches;
  auto size = document_size(starts, starts_caches, nullptr, DrawingOptions{});
  ASSERT_FALSE(size.has_value());
  EXPECT_EQ(size.error().kind, ErrorKind::drawing_too_large);
}

}  // namespace
