#pragma once

#include <Python.h>

namespace vorlia::python {

// The eight one-call conversion functions, in registration order, ending
// with an empty entry.
PyMethodDef* one_call_functions() noexcept;

}  // namespace vorlia::python
