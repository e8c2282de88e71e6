#include "python/one_call_functions.hpp"

#include <string_view>

#include "drawing/render_svg.hpp"
#include "lyric/lyric.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/drawing_arguments.hpp"
#include "python/os_errors.hpp"
#if VORLIA_RASTER
#include "python/raster_output.hpp"
#endif
#include "json/json_reader.hpp"
#include "rebase/apply_rebase.hpp"
#include "rebase/read_rebase.hpp"
#include "chart/open_chart.hpp"

namespace vorlia::python {

namespace {

constexpr size_t kParameterCount = 13;

template <Output output>
PyObject* one_call(const char* function, const char* path_name, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    const Parameters<kParameterCount> parameters{
        function,
        {path_name, "note_host", "style_sheet", "rebase_json", "lyric_content", "skill", "music_meta",
         "target_segment_seconds", "generator", "note_asset_extension", "font_paths", "font_dirs",
         output == Output::jpeg ? "jpeg_quality" : nullptr},
        1};
    size_t count = output == Output::jpeg ? kParameterCount : kParameterCount - 1;
    std::array<PyObject*, kParameterCount> bound{};
    bind_arguments(function, parameters.names.data(), count, 1, args, nargs, kwnames, bound.data());

    std::string path = converting(path_name, [&] { return extract_str(bound[0]); });
    OptionArguments options;
    options.note_host = optional_str("note_host", bound[1]);
    std::optional<HeldText> style_sheet = optional_held_str("style_sheet", bound[2]);
    if (style_sheet) options.style_sheet = style_sheet->view();
    std::optional<std::string> rebase_json = optional_str("rebase_json", bound[3]);
    std::optional<std::string> lyric_content = optional_str("lyric_content", bound[4]);
    options.skill = extract_flag("skill", bound[5]);
    PyObject* music_meta = checked_music_meta(bound[6]);
    check_segment_seconds(bound[7]);
    options.generator = optional_str("generator", bound[8]);
    options.note_asset_extension = optional_str("note_asset_extension", bound[9]);
    options.font_paths = optional_str_list("font_paths", bound[10]);
    options.font_dirs = optional_str_list("font_dirs", bound[11]);
    const uint8_t quality = output == Output::jpeg ? jpeg_quality_argument(bound[12]) : 0;

    // The chart, the rebase, the lyric and the drawing are this call's own:
    // every core step runs detached.
    auto score = detached([&] { return open_chart(path); });
    if (!score) raise_chart_file_error("Failed to open score: ", score.error(), path);
    if (rebase_json) {
      auto rebase = detached([&] { return read_rebase(*rebase_json); });
      if (!rebase) raise(PyExc_ValueError, "Invalid rebase JSON: ", json_error_text(rebase.error()));
      *score = detached([&] { return apply_rebase(*rebase, *score); });
    }
    std::optional<Lyric> lyric;
    if (lyric_content) lyric = detached([&] { return read_lyric(*lyric_content); });
    options.music_meta = read_music_meta(music_meta);
    DrawingOptions drawing_options = build_options(std::move(options));
    const Lyric* words = lyric ? &*lyric : nullptr;
    if constexpr (output == Output::svg) {
      return svg_result(detached([&] { return render_svg_pieces(*score, words, drawing_options); }));
    } else {
#if VORLIA_RASTER
      auto draw = [&] { return render_svg(*score, words, drawing_options); };
      return raster_result(raster_job(detached(draw), drawing_options,
                                      output == Output::png ? RasterFormat::png : RasterFormat::jpeg, quality));
#else
      (void)quality;
      (void)words;
      raise(PyExc_RuntimeError, kRasterUnavailable);
#endif
    }
  });
}

#define VORLIA_ONE_CALL(name, path, output)                                                          \
  PyObject* name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {            \
    return one_call<output>(#name, path, args, nargs, kwnames);                                      \
  }

VORLIA_ONE_CALL(sus_to_svg, "sus_path", Output::svg)
VORLIA_ONE_CALL(sus_to_png, "sus_path", Output::png)
VORLIA_ONE_CALL(sus_to_jpg, "sus_path", Output::jpeg)
VORLIA_ONE_CALL(sus_to_jpeg, "sus_path", Output::jpeg)
VORLIA_ONE_CALL(score_to_svg, "score_path", Output::svg)
VORLIA_ONE_CALL(score_to_png, "score_path", Output::png)
VORLIA_ONE_CALL(score_to_jpg, "score_path", Output::jpeg)
VORLIA_ONE_CALL(score_to_jpeg, "score_path", Output::jpeg)

#undef VORLIA_ONE_CALL

#define VORLIA_SIGNATURE(name, path, extra)                                                               \
  #name "(" path ", note_host=None, style_sheet=None, rebase_json=None, lyric_content=None, skill=False, " \
        "music_meta=None, target_segment_seconds=None, generator=None, note_asset_extension=None, "       \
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

PyMethodDef* one_call_functions() noexcept { return functions; }

}  // namespace vorlia::python
