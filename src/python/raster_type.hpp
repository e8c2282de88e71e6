#pragma once

#include <Python.h>

#include "raster/raster.hpp"

namespace vorlia::python {

// A new Raster that takes the pixels over.
PyObject* raster_object(RasterPixels pixels);

}  // namespace vorlia::python
