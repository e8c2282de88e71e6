/*
 * Declares Score's chart-reading static methods in the fast-call-with-keywords form; they take no
 * self and go into the Score type's method table.
 */
#pragma once

#include <Python.h>

namespace vorlia::python {

// The static members of Score that read charts.
PyObject* score_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* score_open_sus(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* score_open_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* score_from_str(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* score_from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* score_from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// load alone chooses its reader from the value: dict, JSON text or .sus text.
PyObject* score_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace vorlia::python
