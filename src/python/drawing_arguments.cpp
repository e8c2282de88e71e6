/*
 * Converts the Python drawing arguments into the core's option record, and turns a drawn SVG back
 * into a Python str. Each converter treats an argument that is not given as its default and runs
 * its conversion under `converting` with the parameter's name. ConvertedOptions takes the style
 * sheet and note host in either order, then shared_tail, then finish(), which reads music_meta's
 * keys last. svg_result makes the str once at its measured size and fills it with the interpreter
 * released.
 */
#include "python/drawing_arguments.hpp"

#include <cmath>
#include <cstdint>

#include "drawing/piece_pool.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/py_ref.hpp"
#include "text/utf8.hpp"

namespace vorlia::python {

const char* const kRasterUnavailable =
    "PNG/JPEG output requires the `skia-image` feature; install `vorlia-scores-rs-skia-image` or build with "
    "`--features python,skia-image`";

// The RuntimeError is set first so that add_note has a raised exception to attach its instructions
// to; PythonError then unwinds to the binding boundary.
void raise_raster_unavailable() {
  PyErr_SetString(PyExc_RuntimeError, kRasterUnavailable);
  add_note(PyUnicode_FromString(
      "This build of vorlia_scores_rs has no PNG or JPEG output. Build the raster wheel once with "
      "`tools/toolchain tools/wheel --raster` and install it with pip, or build from source with "
      "`pip install -C cmake.define.VORLIA_RASTER=ON .` (needs librsvg, cairo, pango, fontconfig, libpng and "
      "libturbojpeg with their headers)."));
  throw PythonError();
}

std::optional<std::string> optional_str(const char* parameter, PyObject* argument) {
  if (!given(argument)) return std::nullopt;
  return converting(parameter, [&] { return extract_str(argument); });
}

// Only a real bool is accepted: 1, "yes" or any other truthy object raises TypeError rather than
// being tested for truth. Not given means false.
bool extract_flag(const char* parameter, PyObject* argument) {
  if (!given(argument)) return false;
  return converting(parameter, [&] {
    if (!PyBool_Check(argument)) {
      PyErr_Format(PyExc_TypeError, "'%T' object cannot be converted to 'bool'", argument);
      throw PythonError();
    }
    return argument == Py_True;
  });
}

// Only the type is checked here; the dict is kept as it is and its keys are read during finish().
// Null when not given, which read_music_meta takes as no overlay at all.
PyObject* checked_music_meta(PyObject* argument) {
  if (!given(argument)) return nullptr;
  converting("music_meta", [&] {
    if (!PyDict_Check(argument)) {
      PyErr_Format(PyExc_TypeError, "'%T' object cannot be converted to 'dict'", argument);
      throw PythonError();
    }
  });
  return argument;
}

namespace {

// A bonus is drawn as its text ("+nan%") and the fever's end places a range:
// neither means anything unless finite.
double finite(double value) {
  if (!std::isfinite(value)) raise(PyExc_ValueError, "expected a finite number");
  return value;
}

}  // namespace

// A key missing from the dict leaves that MusicMeta field at its default. The keys are read in a
// fixed order, so the first bad one is the one reported.
std::optional<MusicMeta> read_music_meta(PyObject* argument) {
  if (argument == nullptr) return std::nullopt;
  MusicMeta meta;
  auto item = [&](const char* key) {
    PyObject* value = nullptr;
    // A negative result means the lookup itself raised; otherwise `value` is a new reference, or
    // null for a missing key, which steal turns into an empty PyRef.
    if (PyDict_GetItemStringRef(argument, key, &value) < 0) throw PythonError();
    return PyRef::steal(value);
  };
  // A value that does not convert keeps its error, noted with the parameter
  // and the key (and the list index) it came from.
  auto number = [&](const char* key) {
    PyRef value = item(key);
    if (!value) return std::optional<double>{};
    try {
      return std::optional<double>{finite(extract_float(value.get()))};
    } catch (const PythonError&) {
      add_parameter_note("music_meta");
      add_note(PyUnicode_FromFormat("in key '%s'", key));
      throw;
    }
  };
  auto numbers = [&](const char* key) {
    PyRef value = item(key);
    if (!value) return std::optional<std::vector<double>>{};
    // SIZE_MAX stays when no index is known. extract_float_list receives `element` by reference
    // and the finiteness loop sets it, so a NaN in [1.0, nan] is noted "at index 1".
    size_t element = SIZE_MAX;
    try {
      std::vector<double> list = extract_float_list(value.get(), element);
      for (element = 0; element < list.size(); ++element) finite(list[element]);
      return std::optional<std::vector<double>>{std::move(list)};
    } catch (const PythonError&) {
      add_parameter_note("music_meta");
      add_note(element == SIZE_MAX ? PyUnicode_FromFormat("in key '%s'", key)
                                   : PyUnicode_FromFormat("in key '%s' at index %zu", key, element));
      throw;
    }
  };
  if (auto value = number("fever_end_time")) meta.fever_end_time = *value;
  if (auto value = number("fever_score")) meta.fever_score = *value;
  if (auto value = numbers("skill_score_solo")) meta.skill_score_solo = std::move(*value);
  if (auto value = numbers("skill_score_multi")) meta.skill_score_multi = std::move(*value);
  return meta;
}

std::optional<std::vector<std::string>> optional_str_list(const char* parameter, PyObject* argument) {
  if (!given(argument)) return std::nullopt;
  return converting(parameter, [&] { return extract_str_list(argument); });
}

void check_segment_seconds(PyObject* argument) {
  // The result is discarded: the call exists only so that an argument that is not a float raises.
  if (given(argument)) converting("target_segment_seconds", [&] { return extract_float(argument); });
}

uint8_t jpeg_quality_argument(PyObject* argument) {
  // Not given gives 90. The bound is a byte's range, so 300 raises OverflowError rather than
  // wrapping to 44.
  if (argument == nullptr) return 90;
  return converting("jpeg_quality", [&] {
    int64_t quality = extract_int(argument);
    if (quality < 0 || quality > 255) raise(PyExc_OverflowError, "jpeg_quality must be between 0 and 255");
    return uint8_t(quality);
  });
}

void ConvertedOptions::note_host(PyObject* argument) { options_.note_host = optional_str("note_host", argument); }

void ConvertedOptions::style_sheet(PyObject* argument) {
  if (!given(argument)) return;
  // emplace replaces any str held before, so the view always points at the last style sheet given.
  options_.style_sheet = style_sheet_.emplace(converting("style_sheet", [&] { return hold_str(argument); })).view();
}

void ConvertedOptions::shared_tail(const SharedOptionArguments& arguments) {
  options_.skill = extract_flag("skill", arguments.skill);
  // Only the type is checked now; the keys wait for finish().
  music_meta_ = checked_music_meta(arguments.music_meta);
  check_segment_seconds(arguments.target_segment_seconds);
  options_.generator = optional_str("generator", arguments.generator);
  options_.note_asset_extension = optional_str("note_asset_extension", arguments.note_asset_extension);
  options_.font_paths = optional_str_list("font_paths", arguments.font_paths);
  options_.font_dirs = optional_str_list("font_dirs", arguments.font_dirs);
}

OptionArguments ConvertedOptions::finish() {
  // finish() moves options_ out, so a second call would hand over moved-from options.
  options_.music_meta = read_music_meta(music_meta_);
  return std::move(options_);
}

PyObject* svg_result(std::expected<SvgPieces, DrawError> svg) {
  // raise_core_error does not return, so past this line `svg` holds pieces.
  if (!svg) raise_core_error(EntryPoint::drawing, svg.error());
  // The str is made at its final length and width, measured as the pieces
  // were drawn, and the pieces decoded straight into it: no buffer that
  // grows, widens or shrinks on the way. Only making the str needs the
  // interpreter; until it is returned, no other thread can see it.
  if (!svg->utf8) {
    // Pieces not marked UTF-8 raise the internal fault type instead of being decoded.
    set_internal_fault("the SVG document is not UTF-8");
    throw PythonError();
  }
  const Utf8Extent extent = svg->extent;
  // A str's length is a Py_ssize_t, so a character count above its maximum is refused before
  // PyUnicode_New.
  if (extent.characters > size_t(PY_SSIZE_T_MAX)) raise(PyExc_OverflowError, "the SVG document is too large for a str");
  // PyUnicode_New picks the narrowest storage that holds the widest code point: U+00E9 gives one
  // byte per character, U+4E00 two and U+1F600 four.
  PyRef text = PyRef::steal(check(PyUnicode_New(Py_ssize_t(extent.characters), Py_UCS4(extent.widest))));
  void* data = PyUnicode_DATA(text.get());
  // decode_utf8 returns the next write position; the reached end is compared with null. Each piece
  // goes back to the pool right after it is decoded.
  auto decode_all = [&](auto* out) {
    for (std::string& piece : svg->pieces) {
      out = decode_utf8(piece, out);
      return_piece(std::move(piece));
    }
    return out != nullptr;
  };
  // The switch picks the pointer width that matches the storage PyUnicode_New chose.
  detached([&] {
    switch (PyUnicode_KIND(text.get())) {
      case PyUnicode_1BYTE_KIND:
        return decode_all(static_cast<Py_UCS1*>(data));
      case PyUnicode_2BYTE_KIND:
        return decode_all(static_cast<Py_UCS2*>(data));
      default:
        return decode_all(static_cast<Py_UCS4*>(data));
    }
  });
  // The new reference passes to the caller.
  return text.release();
}

}  // namespace vorlia::python
