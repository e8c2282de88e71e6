#pragma once

#include <Python.h>

#include <cstdint>
#include <string>

#include "drawing/options.hpp"
#include "raster/raster.hpp"

namespace vorlia::python {

// A drawing on its way to PNG or JPEG: the SVG text and the options the
// rasteriser needs, copied so that no Python object is touched while it runs.
struct RasterJob {
  std::string svg;
  RasterRequest request;
};

RasterJob raster_job(std::string svg, const DrawingOptions& options, RasterFormat format, uint8_t jpeg_quality);

// The image as bytes. Call it holding no borrow: it detaches from the
// interpreter while the image is made, so other threads go on meanwhile.
// What the image left out or replaced comes back as one RasterWarning.
PyObject* raster_result(RasterJob job);

// The page unencoded, as a Raster that owns its pixels; detaches the same way.
PyObject* pixels_result(RasterJob job);

}  // namespace vorlia::python
