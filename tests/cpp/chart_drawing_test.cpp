/*
 * Tests draw_chart_file, which opens a chart, may apply a rebase and lyric, asks for drawing
 * options and renders. One test checks that its output equals running open_chart, read_rebase,
 * apply_rebase, read_lyric, build_options and render_svg by hand. The others check that a failure
 * is reported as its step's variant alternative, and that the options callback runs only after the
 * earlier steps succeed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "chart/draw_chart_file.hpp"
#include "drawing/render_svg.hpp"

namespace vorlia {
namespace {

// Runs each step handed to draw_chart_file at once on the calling thread and returns its result.
auto run_here = [](auto step) { return step(); };

// Writes `content` into the system temporary folder, replacing any earlier file of that name, and
// gives the path.
std::string chart_file(const std::string& name, const std::string& content) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path) << content;
  return path.string();
}

const std::string kChart = "#BPM01: 120\n#00008: 01\n#00112: 14\n#00412: 14\n#00610: 00000012\n";

// The optional counter lets a test see how many times the options callback ran.
std::expected<std::string, ChartDrawingError> draw(const ChartFileDrawing& request, int* options_calls = nullptr) {
  return draw_chart_file(
      request, run_here,
      [&] {
        if (options_calls) ++*options_calls;
        return OptionArguments{};
      },
      render_svg);
}

TEST(ChartDrawing, DrawsWhatTheStepsGiveByHand) {
  const std::string path = chart_file("chart_drawing_plain.sus", kChart);
  const std::string rebase = R"({"offset": 0.5, "events": [{"bar": 0, "bpm": 90}]})";
  const std::string words = "0: a/b\n";

  std::expected<Score, ChartError> score = open_chart(path);
  ASSERT_TRUE(score);
  Score rebased = apply_rebase(*read_rebase(rebase), *score);
  Lyric lyric = read_lyric(words);
  TimeCaches caches;
  auto expected = render_svg(rebased, caches, &lyric, build_options({}));
  ASSERT_TRUE(expected);

  // The drawing request is path, rebase text and lyric text; the plain request below leaves the
  // last two out.
  auto drawn = draw({path, rebase, words});
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn, *expected);
  auto plain = draw({path});
  ASSERT_TRUE(plain);
  // Shows that the rebase and lyric actually changed the drawing.
  EXPECT_NE(*drawn, *plain);
}

// Any alternative other than ChartError and JsonError is counted as a draw failure.
std::string failed_step(const ChartDrawingError& error) {
  if (std::holds_alternative<ChartError>(error)) return "open";
  if (std::holds_alternative<JsonError>(error)) return "rebase";
  return "draw";
}

// Each failure stops the steps after it; the options are asked for only
// once the chart and the rebase are read.
struct FailureCase {
  const char* name;
  bool file_exists;
  const char* rebase;
  const char* failed_step;
  int options_calls;
};

TEST(ChartDrawing, StopsAtTheFirstFailingStep) {
  const FailureCase cases[] = {
      {"missing file before bad rebase", false, "not json", "open", 0},
      {"bad rebase", true, "not json", "rebase", 0},
  };
  const std::string path = chart_file("chart_drawing_failing.sus", kChart);
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    // The ".absent" suffix names a file that does not exist, so the open failure is reported ahead
    // of the bad rebase text.
    auto drawn = draw({c.file_exists ? path : path + ".absent", c.rebase, std::nullopt}, &calls);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(failed_step(drawn.error()), c.failed_step);
    EXPECT_EQ(calls, c.options_calls);
  }
}

TEST(ChartDrawing, ReportsTheDrawErrorAfterReadingTheOptions) {
  const std::string path = chart_file("chart_drawing_refused.sus", kChart);
  int calls = 0;
  auto drawn = draw_chart_file(
      ChartFileDrawing{path}, run_here,
      [&] {
        ++calls;
        return OptionArguments{};
      },
      [](const Score&, TimeCaches&, const Lyric*, const DrawingOptions&) {
        // A renderer that always refuses, so the error can only come from the draw step after the
        // options were read once.
        return std::expected<std::string, DrawError>(std::unexpected(too_large_error()));
      });
  ASSERT_FALSE(drawn);
  ASSERT_EQ(failed_step(drawn.error()), "draw");
  EXPECT_EQ(std::get<DrawError>(drawn.error()).text, too_large_error().text);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vorlia
