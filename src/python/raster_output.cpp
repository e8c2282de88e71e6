/*
 * Turns a drawing's SVG into encoded image bytes or an unencoded Raster. raster_job copies the
 * options into a plain request, and each result function then runs the rasteriser detached from
 * the interpreter. A failure is raised as a core error, and collected notices are issued as a
 * warning before the Python result is built.
 */
#include "python/raster_output.hpp"

#include "python/detached.hpp"
#include "python/errors.hpp"
#include "python/raster_type.hpp"
#include "python/raster_warning.hpp"

namespace vorlia::python {

RasterJob raster_job(std::string svg, const DrawingOptions& options, RasterFormat format, uint8_t jpeg_quality) {
  RasterJob job{std::move(svg), {}};
  job.request.format = format;
  job.request.jpeg_quality = jpeg_quality_of(jpeg_quality);
  job.request.note_host = options.note_host;
  job.request.note_asset_extension = options.note_asset_extension;
  job.request.font_paths = options.font_paths;
  job.request.font_dirs = options.font_dirs;
  return job;
}

PyObject* raster_result(RasterJob job) {
  std::vector<std::string> notices;
  // notices is a local that outlives the detached call, and warn_about reads it once the
  // interpreter is attached again.
  job.request.notices = &notices;
  std::expected<std::string, RasterError> image = detached([&] { return rasterize(job.svg, job.request); });
  if (!image) raise_core_error(EntryPoint::drawing, image.error());
  // The warning comes before PyBytes_FromStringAndSize, so a filter that makes it an error drops
  // the image instead of returning it.
  if (!warn_about(notices)) throw PythonError();
  return check(PyBytes_FromStringAndSize(image->data(), Py_ssize_t(image->size())));
}

PyObject* pixels_result(RasterJob job) {
  std::vector<std::string> notices;
  job.request.notices = &notices;
  std::expected<RasterPixels, RasterError> page = detached([&] { return rasterize_pixels(job.svg, job.request); });
  if (!page) raise_core_error(EntryPoint::drawing, page.error());
  if (!warn_about(notices)) throw PythonError();
  return raster_object(std::move(*page));
}

}  // namespace vorlia::python
