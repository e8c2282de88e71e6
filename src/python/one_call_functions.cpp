/*
 * Provides eight module functions that read a score file and draw it to SVG, PNG or JPEG in a
 * single call. one_call binds the arguments into OneCallArguments, converts the options and passes
 * the request to draw_chart_file with a hook that runs each core step detached, a deferred option
 * finish and a render step. Failures come back as a ChartDrawingError and are raised as the
 * matching Python exception. The raster branch is built only when VORLIA_RASTER is set; otherwise
 * the chart is still read before the raster-unavailable error is raised.
 */
#include "python/one_call_functions.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "chart/draw_chart_file.hpp"
#include "drawing/render_svg.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/drawing_arguments.hpp"
#if VORLIA_RASTER
#include "python/raster_output.hpp"
#endif

namespace vorlia::python {

namespace {

// The arguments of every one-call function, in parameter order;
// jpeg_quality only for JPEG.
struct OneCallArguments {
  PyObject* path;
  PyObject* note_host;
  PyObject* style_sheet;
  PyObject* rebase_json;
  PyObject* lyric_content;
  SharedOptionArguments shared;
  PyObject* jpeg_quality;
};

// Counts members as PyObject* slots, so it holds only while every member, including those in
// SharedOptionArguments, is a PyObject*; the 13 parameter names below must match this count.
constexpr size_t kParameterCount = sizeof(OneCallArguments) / sizeof(PyObject*);

// Chart errors carry the file path, rebase errors are reported against the rebase_json argument,
// and anything else is taken as a DrawError.
[[noreturn]] void raise_chart_drawing_error(const ChartDrawingError& error, std::string_view path) {
  if (auto* chart = std::get_if<ChartError>(&error)) raise_core_error(EntryPoint::open_score, *chart, path);
  if (auto* rebase = std::get_if<JsonError>(&error)) raise_core_error(EntryPoint::rebase_argument, *rebase);
  raise_core_error(EntryPoint::drawing, std::get<DrawError>(error));
}

template <Output output>
PyObject* one_call(const char* function, const char* path_name, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    // For non-JPEG outputs the last name is null and only the first 12 parameters are bound, so
    // jpeg_quality is never reached.
    const Parameters<kParameterCount> parameters{function,
                                                 {path_name, "note_host", "style_sheet", "rebase_json", "lyric_content",
                                                  "skill", "music_meta", "target_segment_seconds", "generator",
                                                  "note_asset_extension", "font_paths", "font_dirs",
                                                  output == Output::jpeg ? "jpeg_quality" : nullptr},
                                                 1};
    const auto arguments = bind_record<OneCallArguments>(parameters,
                                                         output == Output::jpeg ? kParameterCount : kParameterCount - 1,
                                                         args, nargs, kwnames);

    // The path is the only required argument; its parameter name is passed along with the
    // conversion.
    ChartFileDrawing request{converting(path_name, [&] { return extract_str(arguments.path); })};
    ConvertedOptions options;
    options.note_host(arguments.note_host);
    options.style_sheet(arguments.style_sheet);
    request.rebase_json = optional_str("rebase_json", arguments.rebase_json);
    request.lyric_content = optional_str("lyric_content", arguments.lyric_content);
    options.shared_tail(arguments.shared);
    // Only JPEG reads jpeg_quality; the 0 for other outputs is never used.
    const uint8_t quality = output == Output::jpeg ? jpeg_quality_argument(arguments.jpeg_quality) : 0;

    // The chart, the rebase, the lyric and the drawing are this call's own:
    // every core step runs detached; music_meta is read attached.
    auto run = [](auto step) { return detached(step); };
    // The options are finished only when draw_chart_file calls this, not here.
    auto finish = [&] { return options.finish(); };
    // if constexpr compiles only the branch for this instantiation's output.
    if constexpr (output == Output::svg) {
      auto svg = draw_chart_file(request, run, finish, render_svg_pieces);
      if (!svg) raise_chart_drawing_error(svg.error(), request.path);
      return svg_result(std::move(*svg));
    } else {
#if VORLIA_RASTER
      auto job = draw_chart_file(request, run, finish,
                                 [&](const Score& score, TimeCaches& caches, const Lyric* lyric,
                                     const DrawingOptions& drawing) {
                                   // transform runs only on a successful SVG; a DrawError passes
                                   // through unchanged, and the SVG text is moved into the raster
                                   // job.
                                   return render_svg(score, caches, lyric, drawing).transform([&](std::string svg) {
                                     return raster_job(std::move(svg), drawing,
                                                       output == Output::png ? RasterFormat::png : RasterFormat::jpeg,
                                                       quality);
                                   });
                                 });
      if (!job) raise_chart_drawing_error(job.error(), request.path);
      return raster_result(std::move(*job));
#else
      // The chart is still read and nothing drawn, so that its errors come first.
      auto read = draw_chart_file(request, run, finish,
                                  [](const Score&, TimeCaches&, const Lyric*, const DrawingOptions&) {
                                    // A stub render that always succeeds, so any chart, rebase or
                                    // lyric error is raised before the raster error.
                                    return std::expected<bool, DrawError>(true);
                                  });
      if (!read) raise_chart_drawing_error(read.error(), request.path);
      (void)quality;
      // Reached only after the chart was read without error.
      raise_raster_unavailable();
#endif
    }
  });
}

// #name becomes the function name that one_call puts in its Parameters.
#define VORLIA_ONE_CALL(name, path, output)                                               \
  PyObject* name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
    return one_call<output>(#name, path, args, nargs, kwnames);                           \
  }

// The jpg and jpeg names bind the same JPEG output.
VORLIA_ONE_CALL(sus_to_svg, "sus_path", Output::svg)
VORLIA_ONE_CALL(sus_to_png, "sus_path", Output::png)
VORLIA_ONE_CALL(sus_to_jpg, "sus_path", Output::jpeg)
VORLIA_ONE_CALL(sus_to_jpeg, "sus_path", Output::jpeg)
VORLIA_ONE_CALL(score_to_svg, "score_path", Output::svg)
VORLIA_ONE_CALL(score_to_png, "score_path", Output::png)
VORLIA_ONE_CALL(score_to_jpg, "score_path", Output::jpeg)
VORLIA_ONE_CALL(score_to_jpeg, "score_path", Output::jpeg)

#undef VORLIA_ONE_CALL

#define VORLIA_SIGNATURE(name, path, extra)                                                         \
  #name "(" path                                                                                    \
        ", note_host=None, style_sheet=None, rebase_json=None, lyric_content=None, skill=False, "   \
        "music_meta=None, target_segment_seconds=None, generator=None, note_asset_extension=None, " \
        "font_paths=None, font_dirs=None" extra ")\n--\n\n"

#define VORLIA_SVG_TAIL                                                                               \
  "Convenience function: parse a score file and generate SVG in one call\n\n"                         \
  "A chart whose last note lies beyond bar 100000 is refused with ValueError. So is a document that " \
  "could exceed 268435456 bytes (256 MiB), before it is drawn."
#define VORLIA_PNG_TAIL "Convenience function: parse a score file and generate PNG bytes in one call"
#define VORLIA_JPEG_TAIL "Convenience function: parse a score file and generate JPEG bytes in one call"

#define VORLIA_ENTRY(name, path, extra, tail) \
  {#name, as_method(name), METH_FASTCALL | METH_KEYWORDS, VORLIA_SIGNATURE(name, path, extra) tail}

PyMethodDef functions[] = {
    VORLIA_ENTRY(sus_to_svg, "sus_path", "", VORLIA_SVG_TAIL),
    VORLIA_ENTRY(sus_to_png, "sus_path", "", VORLIA_PNG_TAIL),
    VORLIA_ENTRY(sus_to_jpg, "sus_path", ", jpeg_quality=90", VORLIA_JPEG_TAIL),
    VORLIA_ENTRY(sus_to_jpeg, "sus_path", ", jpeg_quality=90", VORLIA_JPEG_TAIL),
    VORLIA_ENTRY(score_to_svg, "score_path", "", VORLIA_SVG_TAIL),
    VORLIA_ENTRY(score_to_png, "score_path", "", VORLIA_PNG_TAIL),
    VORLIA_ENTRY(score_to_jpg, "score_path", ", jpeg_quality=90", VORLIA_JPEG_TAIL),
    VORLIA_ENTRY(score_to_jpeg, "score_path", ", jpeg_quality=90", VORLIA_JPEG_TAIL),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

#undef VORLIA_ENTRY
#undef VORLIA_SIGNATURE

// Returns the table ending in an empty entry, which exec_module walks to register each function.
PyMethodDef* one_call_functions() noexcept { return functions; }

}  // namespace vorlia::python
