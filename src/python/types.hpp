#pragma once

#include <Python.h>

namespace vorlia::python {

// The module's classes; each type object is created once per process on
// first use. Borrowed references, or null with the Python error set.
PyTypeObject* fraction_type() noexcept;
PyTypeObject* meta_type() noexcept;
PyTypeObject* event_type() noexcept;
PyTypeObject* score_type() noexcept;
PyTypeObject* lyric_type() noexcept;
PyTypeObject* rebase_type() noexcept;
PyTypeObject* drawing_type() noexcept;
PyTypeObject* raster_type() noexcept;

// Like the getters, but throw PythonError instead of returning null.
PyTypeObject* require(PyTypeObject* type);

}  // namespace vorlia::python
