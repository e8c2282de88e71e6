#pragma once

#include <Python.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/options.hpp"
#include "drawing/render_svg.hpp"
#include "python/convert.hpp"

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
// 0 to 255; 90 when absent.
uint8_t jpeg_quality_argument(PyObject* argument);

// The parameters that end both the Drawing() and the one-call signatures, in
// that order; argument records embed it where those parameters stand.
struct SharedOptionArguments {
  PyObject* skill;
  PyObject* music_meta;
  PyObject* target_segment_seconds;
  PyObject* generator;
  PyObject* note_asset_extension;
  PyObject* font_paths;
  PyObject* font_dirs;
};

// The drawing option arguments on their way to OptionArguments. The style
// sheet is read in place, so its str is held here; music_meta is checked as
// it comes and read by finish(), where its errors belong.
class ConvertedOptions {
 public:
  ConvertedOptions() = default;
  // The style sheet's view may point into this object.
  ConvertedOptions(const ConvertedOptions&) = delete;
  ConvertedOptions& operator=(const ConvertedOptions&) = delete;

  // Drawing() and the one-call functions take these two in different orders.
  void note_host(PyObject* argument);
  void style_sheet(PyObject* argument);
  // The tail both signatures share, converted in parameter order.
  void shared_tail(const SharedOptionArguments& arguments);
  // Reads music_meta and gives the arguments over, once; they read the style
  // sheet in place, so they stay valid only while this object lives.
  OptionArguments finish();

 private:
  OptionArguments options_;
  std::optional<HeldText> style_sheet_;
  PyObject* music_meta_ = nullptr;
};

enum class Output { svg, png, jpeg };

extern const char* const kRasterUnavailable;

// Raises the RuntimeError of a module built without the raster back end,
// with a note on how to get one.
[[noreturn]] void raise_raster_unavailable();

// The SVG text as a str, decoded piece by piece: each piece is freed once it
// is in the str, so the document is never held whole twice.
PyObject* svg_result(std::expected<SvgPieces, DrawError> svg);

}  // namespace vorlia::python
