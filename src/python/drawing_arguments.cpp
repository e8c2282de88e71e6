#include "python/drawing_arguments.hpp"

#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/py_ref.hpp"

namespace vorlia::python {

const char* const kRasterUnavailable =
    "PNG/JPEG output requires the `skia-image` feature; install `vorlia-scores-rs-skia-image` or build with "
    "`--features python,skia-image`";

std::optional<std::string> optional_str(const char* parameter, PyObject* argument) {
  if (!given(argument)) return std::nullopt;
  return converting(parameter, [&] { return extract_str(argument); });
}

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

std::optional<MusicMeta> read_music_meta(PyObject* argument) {
  if (argument == nullptr) return std::nullopt;
  MusicMeta meta;
  auto item = [&](const char* key) {
    PyObject* value = nullptr;
    if (PyDict_GetItemStringRef(argument, key, &value) < 0) throw PythonError();
    return PyRef::steal(value);
  };
  if (PyRef value = item("fever_end_time")) meta.fever_end_time = extract_float(value.get());
  if (PyRef value = item("fever_score")) meta.fever_score = extract_float(value.get());
  if (PyRef value = item("skill_score_solo")) meta.skill_score_solo = extract_float_list(value.get());
  if (PyRef value = item("skill_score_multi")) meta.skill_score_multi = extract_float_list(value.get());
  return meta;
}

std::optional<std::vector<std::string>> optional_str_list(const char* parameter, PyObject* argument) {
  if (!given(argument)) return std::nullopt;
  return converting(parameter, [&] { return extract_str_list(argument); });
}

void check_segment_seconds(PyObject* argument) {
  if (given(argument)) converting("target_segment_seconds", [&] { return extract_float(argument); });
}

uint8_t jpeg_quality_argument(PyObject* argument) {
  if (argument == nullptr) return 90;
  return converting("jpeg_quality", [&] {
    int64_t quality = extract_int(argument);
    if (quality < 0 || quality > 255) raise(PyExc_OverflowError, "jpeg_quality must be between 0 and 255");
    return uint8_t(quality);
  });
}

void raise_draw_error(const DrawError& error) {
  if (error.fault == DrawFault::broken_score) {
    set_internal_fault(error.text.c_str());
    throw PythonError();
  }
  raise(PyExc_ValueError, error.text);
}

PyObject* svg_result(std::expected<std::string, DrawError> svg) {
  if (!svg) raise_draw_error(svg.error());
  return new_str(*svg);
}

}  // namespace vorlia::python
