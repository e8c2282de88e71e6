#pragma once

#include <Python.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/options.hpp"

namespace vorlia::python {

// Conversions of the drawing arguments shared by Drawing() and the one-call functions.

std::optional<std::string> optional_str(const char* parameter, PyObject* argument);
bool extract_flag(const char* parameter, PyObject* argument);
// music_meta must be a dict instance; its four overlay keys are read later,
// when the options are built.
PyObject* checked_music_meta(PyObject* argument);
std::optional<MusicMeta> read_music_meta(PyObject* dict);
std::optional<std::vector<std::string>> optional_str_list(const char* parameter, PyObject* argument);
// Converted for its errors only: the value has no effect on SVG output.
void check_segment_seconds(PyObject* argument);
void check_jpeg_quality(PyObject* argument);

extern const char* const kRasterUnavailable;

// The SVG text as a str; a chart too long or a document too large to draw is a
// ValueError, a broken score an internal fault.
PyObject* svg_result(std::expected<std::string, DrawError> svg);

}  // namespace vorlia::python
