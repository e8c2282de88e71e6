/*
 * Defines the Python Drawing type. Its constructor stores a score, that score's time caches, a
 * lyric and built options in per-instance state. Its draw methods render that state, or a score
 * and lyric passed in, to SVG, PNG, JPEG or unencoded pixels; font-list methods and three numeric
 * properties change the options. Every entry runs under guarded, so C++ exceptions become a Python
 * exception with a null or -1 result. The Drawing is borrowed exclusively to render or change it
 * and shared to read it. Rendering runs detached while the borrows are held, and the result object
 * is made after they are released.
 */
#include <cmath>
#include <optional>

#include "drawing/render_svg.hpp"
#include "lyric/lyric.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/drawing_arguments.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/repr_text.hpp"
#if VORLIA_RASTER
#include "python/raster_output.hpp"
#endif
#include "python/types.hpp"
#include "python/values.hpp"
#include "score/score.hpp"

namespace vorlia::python {

namespace {

// `caches` belong to the stored score and are used only when a call draws that score; a score
// passed to a draw call brings its own.
struct DrawingState {
  std::optional<Score> score;
  TimeCaches caches;  // of `score`
  DrawingOptions options;
  std::optional<Lyric> lyric;
};

using DrawingObject = Instance<DrawingState>;

// PyObject_TypeCheck also accepts subclasses. A wrong type raises TypeError naming the expected
// tp_name before instance_of casts the object.
template <class Record>
Instance<Record>* instance_argument(const char* parameter, PyObject* argument, PyTypeObject* type) {
  return converting(parameter, [&] {
    if (!PyObject_TypeCheck(argument, type)) {
      PyErr_Format(PyExc_TypeError, "'%T' object cannot be converted to '%s'", argument, type->tp_name);
      throw PythonError();
    }
    return instance_of<Record>(argument);
  });
}

// The fields match constructor_parameters' eleven names: four here, then the seven of the shared
// tail, embedded where those parameters stand.
struct ConstructorArguments {
  PyObject* score;
  PyObject* lyric;
  PyObject* style_sheet;
  PyObject* note_host;
  SharedOptionArguments shared;
};

constexpr Parameters<11> constructor_parameters{"Drawing",
                                                {"score", "lyric", "style_sheet", "note_host", "skill", "music_meta",
                                                 "target_segment_seconds", "generator", "note_asset_extension",
                                                 "font_paths", "font_dirs"},
                                                0};

PyObject* drawing_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    // TupleArguments adapts the tuple-and-dict call of tp_new to the vectorcall form that
    // bind_record takes.
    TupleArguments call(args, kwargs);
    const auto arguments = bind_record<ConstructorArguments>(constructor_parameters,
                                                             constructor_parameters.names.size(), call.args(),
                                                             call.nargs(), call.kwnames());
    DrawingState state;
    if (given(arguments.score)) {
      auto* score = instance_argument<Score>("score", arguments.score, require(score_type()));
      // The shared borrow lasts only while the Score value is copied and its caches taken, which
      // keeps any exclusive user off the score meanwhile.
      SharedBorrow borrow(score->borrow);
      state.score = score->value;
      state.caches = score_caches(arguments.score);
    }
    if (given(arguments.lyric)) {
      auto* lyric = instance_argument<Lyric>("lyric", arguments.lyric, require(lyric_type()));
      SharedBorrow borrow(lyric->borrow);
      state.lyric = lyric->value;
    }
    ConvertedOptions options;
    // Drawing() takes style_sheet before note_host, then the shared tail, so the conversion errors
    // come in argument order.
    options.style_sheet(arguments.style_sheet);
    options.note_host(arguments.note_host);
    options.shared_tail(arguments.shared);
    // finish()'s result reads the style sheet held in `options`, so build_options must use it
    // while `options` still lives.
    state.options = build_options(options.finish());
    return new_instance(type, std::move(state));
  });
}

// The arguments of svg(), png(), jpg() and jpeg(); jpeg_quality only for JPEG.
struct DrawArguments {
  PyObject* score;
  PyObject* lyric;
  PyObject* jpeg_quality;
};

// `pixels`: the PNG's page, unencoded, as a Raster.
template <Output output, bool pixels = false>
PyObject* draw(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    const Parameters<3> parameters{function, {"score", "lyric", "jpeg_quality"}, 0};
    // Only JPEG binds all three parameters; svg(), png() and raster() bind score and lyric alone,
    // so jpeg_quality is not a parameter of theirs.
    const auto arguments = bind_record<DrawArguments>(parameters, output == Output::jpeg ? 3 : 2, args, nargs, kwnames);
    DrawingObject* drawing = instance_of<DrawingState>(self);
    std::optional<std::expected<SvgPieces, DrawError>> document;
#if VORLIA_RASTER
    std::optional<RasterJob> job;
#endif
    {
      // The render takes the stored caches by non-const reference, so the Drawing is borrowed
      // exclusively for the whole render.
      ExclusiveBorrow borrow(drawing->borrow);
      Instance<Score>* score_object = nullptr;
      std::optional<ExclusiveBorrow> score_borrow;
      if (given(arguments.score)) {
        score_object = instance_argument<Score>("score", arguments.score, require(score_type()));
        // The score is borrowed exclusively because the draw writes its caches. The borrow is
        // taken under converting, so a borrow that cannot be taken is reported against 'score'.
        converting("score", [&] { score_borrow.emplace(score_object->borrow); });
      }
      Instance<Lyric>* lyric_object = nullptr;
      std::optional<SharedBorrow> lyric_borrow;
      if (given(arguments.lyric)) {
        lyric_object = instance_argument<Lyric>("lyric", arguments.lyric, require(lyric_type()));
        // A lyric is only read, so a shared borrow is enough and several drawings can read one
        // lyric at a time.
        converting("lyric", [&] { lyric_borrow.emplace(lyric_object->borrow); });
      }
      // Only JPEG reads quality; the other outputs pass 0.
      const uint8_t quality = output == Output::jpeg ? jpeg_quality_argument(arguments.jpeg_quality) : 0;

      DrawingState& state = drawing->value;
      // A score argument takes the place of the stored score; with neither, the call raises
      // TypeError.
      const Score* score = score_object ? &score_object->value : state.score ? &*state.score : nullptr;
      if (score == nullptr) raise(PyExc_TypeError, "score is required when Drawing was created without one");
      // Each score draws with its own caches: a score object's are kept with it.
      TimeCaches& caches = score_object ? score_caches(arguments.score) : state.caches;
      // Null draws without a lyric.
      const Lyric* lyric = lyric_object ? &lyric_object->value : state.lyric ? &*state.lyric : nullptr;
      // The borrows keep every other call off these objects, so the drawing
      // runs detached and other threads go on meanwhile.
      if constexpr (output == Output::svg) {
        // SVG is rendered as pieces, which svg_result decodes one by one.
        document = detached([&] { return render_svg_pieces(*score, caches, lyric, state.options); });
      } else {
#if VORLIA_RASTER
        // Raster output renders the SVG as one string; raster_job takes it with the options, and
        // its result is made after the borrows end.
        std::expected<std::string, DrawError> svg =
            detached([&] { return render_svg(*score, caches, lyric, state.options); });
        if (!svg) raise_core_error(EntryPoint::drawing, svg.error());
        job = raster_job(std::move(*svg), state.options, output == Output::png ? RasterFormat::png : RasterFormat::jpeg,
                         quality);
#else
        (void)quality;
        // Without raster support, every PNG, JPEG or raster call raises here, after its arguments
        // have been checked.
        raise_raster_unavailable();
#endif
      }
    }
    // The borrows are released: the str or the image is made while other
    // threads use these objects.
    if constexpr (output == Output::svg) {
      return svg_result(std::move(*document));
    }
#if VORLIA_RASTER
    // raster() returns the unencoded pixels; png(), jpg() and jpeg() return the encoded bytes from
    // raster_result.
    if constexpr (pixels) return pixels_result(std::move(*job));
    return raster_result(std::move(*job));
#endif
  });
}

PyObject* drawing_svg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return draw<Output::svg>("svg", self, args, nargs, kwnames);
}
PyObject* drawing_png(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return draw<Output::png>("png", self, args, nargs, kwnames);
}
PyObject* drawing_raster(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return draw<Output::png, true>("raster", self, args, nargs, kwnames);
}
// jpg and jpeg draw alike; the function name only appears in their argument errors.
PyObject* drawing_jpg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return draw<Output::jpeg>("jpg", self, args, nargs, kwnames);
}
PyObject* drawing_jpeg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return draw<Output::jpeg>("jpeg", self, args, nargs, kwnames);
}

template <class Change>
PyObject* change_options(const char* function, const char* parameter, PyObject* self, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames, Change&& change) {
  return guarded([&] {
    const Parameters<1> parameters{function, {parameter}, 1};
    auto [argument] = bind(parameters, args, nargs, kwnames);
    DrawingObject* drawing = instance_of<DrawingState>(self);
    // The borrow is exclusive, so no draw or read runs while the options change.
    ExclusiveBorrow borrow(drawing->borrow);
    change(drawing->value.options, argument);
    Py_RETURN_NONE;
  });
}

PyObject* drawing_set_font_paths(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return change_options("set_font_paths", "paths", self, args, nargs, kwnames,
                        [](DrawingOptions& options, PyObject* value) {
                          // The whole list is converted before set_font_paths runs, so a bad
                          // element leaves the options unchanged.
                          set_font_paths(options, converting("paths", [&] { return extract_str_list(value); }));
                        });
}
PyObject* drawing_add_font_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return change_options("add_font_path", "path", self, args, nargs, kwnames,
                        [](DrawingOptions& options, PyObject* value) {
                          add_font_path(options, converting("path", [&] { return extract_str(value); }));
                        });
}
PyObject* drawing_set_font_dirs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return change_options("set_font_dirs", "dirs", self, args, nargs, kwnames,
                        [](DrawingOptions& options, PyObject* value) {
                          set_font_dirs(options, converting("dirs", [&] { return extract_str_list(value); }));
                        });
}
PyObject* drawing_add_font_dir(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return change_options("add_font_dir", "dir", self, args, nargs, kwnames,
                        [](DrawingOptions& options, PyObject* value) {
                          add_font_dir(options, converting("dir", [&] { return extract_str(value); }));
                        });
}

// One getter serves every property: the double field becomes a float, the int fields an int
// through PyLong_FromLong.
template <class Field, Field DrawingOptions::* member>
PyObject* get_option(PyObject* self, void*) {
  return guarded([&] {
    DrawingObject* drawing = instance_of<DrawingState>(self);
    SharedBorrow borrow(drawing->borrow);
    // The value is copied out under the shared borrow, and the Python object is made from that
    // copy.
    Field value = drawing->value.options.*member;
    if constexpr (std::is_same_v<Field, double>) {
      return check(PyFloat_FromDouble(value));
    } else {
      return check(PyLong_FromLong(value));
    }
  });
}

template <class Field, Field DrawingOptions::* member>
int set_option(PyObject* self, PyObject* value, void*) {
  // Returns 0 on success, or -1 with an exception set, as the setter slot requires.
  return guarded<int>(-1, [&] {
    // A null value comes from `del drawing.note_size` and the like, which is refused.
    if (value == nullptr) raise(PyExc_AttributeError, "cannot delete a drawing option");
    DrawingObject* drawing = instance_of<DrawingState>(self);
    ExclusiveBorrow borrow(drawing->borrow);
    if constexpr (std::is_same_v<Field, double>) {
      // time_height is the only double field; the static_assert keeps this branch from serving
      // another.
      static_assert(member == &DrawingOptions::time_height);
      const double height = extract_float(value);
      // Pixels per second: NaN, an infinity or a height of 0 or less would
      // draw a page of no height or of endless height.
      if (!(std::isfinite(height) && height > 0.0))
        raise(PyExc_ValueError, "time_height must be a finite number above 0");
      drawing->value.options.*member = height;
    } else {
      // The value is read as 64 bits and then range-checked, so 2**31 raises OverflowError instead
      // of wrapping to -2**31.
      int64_t wide = extract_int(value);
      if (wide < INT32_MIN || wide > INT32_MAX) raise(PyExc_OverflowError, "value does not fit in a 32-bit integer");
      drawing->value.options.*member = int32_t(wide);
    }
    return 0;
  });
}

// These properties change the options that every later draw uses; the null entry ends the table.
PyGetSetDef drawing_getset[] = {
    {"note_size", get_option<int32_t, &DrawingOptions::note_size>, set_option<int32_t, &DrawingOptions::note_size>,
     nullptr, nullptr},
    {"time_height", get_option<double, &DrawingOptions::time_height>, set_option<double, &DrawingOptions::time_height>,
     nullptr, nullptr},
    {"lane_width", get_option<int32_t, &DrawingOptions::lane_width>, set_option<int32_t, &DrawingOptions::lane_width>,
     nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each docstring opens with the signature and "--" and a blank line, which CPython reads as the
// method's text signature.
PyMethodDef drawing_methods[] = {
    {"svg", as_method(drawing_svg), METH_FASTCALL | METH_KEYWORDS,
     "svg($self, score=None, lyric=None)\n--\n\nGenerate SVG string from a score\n\n"
     "A chart whose last note lies beyond bar 100000 is refused with ValueError. So is a document that could "
     "exceed 268435456 bytes (256 MiB), before it is drawn."},
    {"png", as_method(drawing_png), METH_FASTCALL | METH_KEYWORDS,
     "png($self, score=None, lyric=None)\n--\n\nGenerate PNG bytes from a score via direct Skia rendering"},
    {"jpg", as_method(drawing_jpg), METH_FASTCALL | METH_KEYWORDS,
     "jpg($self, score=None, lyric=None, jpeg_quality=90)\n--\n\nGenerate JPEG bytes from a score via direct Skia "
     "rendering"},
    {"jpeg", as_method(drawing_jpeg), METH_FASTCALL | METH_KEYWORDS,
     "jpeg($self, score=None, lyric=None, jpeg_quality=90)\n--\n\nGenerate JPEG bytes from a score via direct Skia "
     "rendering"},
    {"raster", as_method(drawing_raster), METH_FASTCALL | METH_KEYWORDS,
     "raster($self, score=None, lyric=None)\n--\n\nThe page that png() encodes, as a Raster of unencoded pixels\n\n"
     "The Raster owns its pixels and hands them out through the buffer protocol without a copy."},
    {"set_font_paths", as_method(drawing_set_font_paths), METH_FASTCALL | METH_KEYWORDS,
     "set_font_paths($self, paths)\n--\n\n"},
    {"add_font_path", as_method(drawing_add_font_path), METH_FASTCALL | METH_KEYWORDS,
     "add_font_path($self, path)\n--\n\n"},
    {"set_font_dirs", as_method(drawing_set_font_dirs), METH_FASTCALL | METH_KEYWORDS,
     "set_font_dirs($self, dirs)\n--\n\n"},
    {"add_font_dir", as_method(drawing_add_font_dir), METH_FASTCALL | METH_KEYWORDS,
     "add_font_dir($self, dir)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* drawing_repr(PyObject* self) {
  return guarded([&] {
    DrawingObject* drawing = instance_of<DrawingState>(self);
    SharedBorrow borrow(drawing->borrow);
    // With no stored score, score_repr is given null.
    return score_repr("Drawing", drawing->value.score ? &*drawing->value.score : nullptr);
  });
}

// Deallocation goes through destroy_instance, which ends the DrawingState along with the object.
PyType_Slot drawing_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(drawing_repr)},
    {Py_tp_doc, const_cast<char*>(
                    "Drawing(score=None, lyric=None, style_sheet=None, note_host=None, skill=False, music_meta=None, "
                    "target_segment_seconds=None, generator=None, note_asset_extension=None, font_paths=None, "
                    "font_dirs=None)\n--\n\nPython wrapper for Drawing")},
    {Py_tp_new, reinterpret_cast<void*>(drawing_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<DrawingState>)},
    {Py_tp_getset, drawing_getset},
    {Py_tp_methods, drawing_methods},
    {0, nullptr},
};

// The dotted name makes the type's module builtins and its name Drawing.
PyType_Spec drawing_spec = instance_spec<DrawingState>("builtins.Drawing", drawing_slots, 0);
ProcessType drawing_process_type(&drawing_spec);

}  // namespace

PyTypeObject* drawing_type() noexcept { return drawing_process_type.get(); }

}  // namespace vorlia::python
