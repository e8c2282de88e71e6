#pragma once

#include <Python.h>

#include <string>
#include <vector>

namespace vorlia::python {

// RasterWarning, a UserWarning: created once per process, as the module's
// types are. Borrowed reference, or null with the Python error set.
PyTypeObject* raster_warning_type() noexcept;

// Gives one RasterWarning for what a raster call left out or replaced, if
// anything; false when a warnings filter turned it into an exception.
// Call it attached.
bool warn_about(const std::vector<std::string>& notices);

}  // namespace vorlia::python
