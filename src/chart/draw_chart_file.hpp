#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "chart/open_chart.hpp"
#include "drawing/draw_error.hpp"
#include "drawing/options.hpp"
#include "json/json_reader.hpp"
#include "lyric/lyric.hpp"
#include "rebase/apply_rebase.hpp"
#include "rebase/read_rebase.hpp"
#include "score/score.hpp"
#include "score/timeline.hpp"

namespace vorlia {

// A chart file to draw in one call, with the rebase and lyric texts to apply.
struct ChartFileDrawing {
  std::string path;
  std::optional<std::string> rebase_json{};
  std::optional<std::string> lyric_content{};
};

// The first step that failed: opening the chart, reading the rebase, or drawing.
using ChartDrawingError = std::variant<ChartError, JsonError, DrawError>;

// Opens the chart, applies the rebase, reads the lyric, builds the options
// and draws, stopping at the first failure.
//
// `run(step)` runs each step that reads or draws and returns what it gives;
// the binding runs them detached from the interpreter. `options()` gives the
// option arguments and is called directly, after the chart and the rebase
// are read, so that it may read caller state and fail after them.
// `render(score, caches, lyric, options)` draws and gives an expected of
// DrawError.
template <class Run, class Options, class Render>
auto draw_chart_file(const ChartFileDrawing& request, Run&& run, Options&& options, Render&& render)
    -> std::expected<typename decltype(render(std::declval<const Score&>(), std::declval<TimeCaches&>(),
                                              std::declval<const Lyric*>(),
                                              std::declval<const DrawingOptions&>()))::value_type,
                     ChartDrawingError> {
  auto fail = [](auto error) { return std::unexpected(ChartDrawingError(std::move(error))); };
  std::expected<Score, ChartError> score = run([&] { return open_chart(request.path); });
  if (!score) return fail(std::move(score.error()));
  if (request.rebase_json) {
    std::expected<Rebase, JsonError> rebase = run([&] { return read_rebase(*request.rebase_json); });
    if (!rebase) return fail(rebase.error());
    *score = run([&] { return apply_rebase(*rebase, *score); });
  }
  std::optional<Lyric> lyric;
  if (request.lyric_content) lyric = run([&] { return read_lyric(*request.lyric_content); });
  const DrawingOptions drawing_options = build_options(options());
  const Lyric* words = lyric ? &*lyric : nullptr;
  TimeCaches caches;
  auto document = run([&] { return render(*score, caches, words, drawing_options); });
  if (!document) return fail(std::move(document.error()));
  return std::move(*document);
}

}  // namespace vorlia
