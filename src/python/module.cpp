/*
 * Initialises the Python module through multi-phase init. The exec slot publishes each class type
 * and each one-call function as a module attribute and appends its name to __all__, then sets
 * __version__. The definition keeps no per-module state and declares that subinterpreters are not
 * supported and the GIL is not needed.
 */
#include <Python.h>

#include "python/errors.hpp"
#include "python/one_call_functions.hpp"
#include "python/py_ref.hpp"
#include "python/raster_warning.hpp"
#include "python/types.hpp"

namespace vorlia::python {

// A null type means its creation failed with the Python error set, so this only converts that into
// a thrown PythonError.
PyTypeObject* require(PyTypeObject* type) {
  if (type == nullptr) throw PythonError();
  return type;
}

namespace {

// A null value has its error already set by whoever produced it; PyModule_AddObjectRef takes its
// own reference, so the caller keeps ownership of value.
int add_public(PyObject* module, PyObject* all, const char* name, PyObject* value) {
  if (value == nullptr) return -1;
  if (PyModule_AddObjectRef(module, name, value) < 0) return -1;
  PyRef text = PyRef::steal(PyUnicode_FromString(name));
  return text ? PyList_Append(all, text.get()) : -1;
}

int exec_module(PyObject* module) {
  PyObject* all = nullptr;
  // A missing __all__ is not an error: all stays null and a new empty list is made, while an
  // existing list is extended.
  if (PyObject_GetOptionalAttrString(module, "__all__", &all) < 0) return -1;
  PyRef all_list = PyRef::steal(all);
  if (!all_list) {
    all_list = PyRef::steal(PyList_New(0));
    if (!all_list || PyModule_AddObjectRef(module, "__all__", all_list.get()) < 0) return -1;
  }
  struct Class {
    const char* name;
    PyTypeObject* (*type)() noexcept;
  };
  // The order of this table is the order of the names in __all__.
  static constexpr Class classes[] = {
      {"Fraction", fraction_type}, {"Meta", meta_type},     {"Event", event_type},
      {"Score", score_type},       {"Lyric", lyric_type},   {"Rebase", rebase_type},
      {"Drawing", drawing_type},   {"Raster", raster_type}, {"RasterWarning", raster_warning_type},
  };
  for (const Class& entry : classes) {
    // entry.type() returns a borrowed reference, or null with an error, which add_public reports
    // as -1.
    if (add_public(module, all_list.get(), entry.name, reinterpret_cast<PyObject*>(entry.type())) < 0) return -1;
  }
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  // Walks the function table up to its entry with a null name.
  for (PyMethodDef* function = one_call_functions(); function->ml_name != nullptr; ++function) {
    // Passing the module name sets each function's __module__; a null result is reported by
    // add_public.
    PyRef callable = PyRef::steal(PyCFunction_NewEx(function, nullptr, module_name.get()));
    if (add_public(module, all_list.get(), function->ml_name, callable.get()) < 0) return -1;
  }
  // The project version, outside __all__.
  return PyModule_AddStringConstant(module, "__version__", VORLIA_VERSION);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    // The type objects are shared by the whole process.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// m_size 0: the module keeps no per-interpreter state.
PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "vorlia_scores_rs", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace vorlia::python

// Returns the definition for multi-phase init; exec_module runs when the module object is
// executed.
PyMODINIT_FUNC PyInit_vorlia_scores_rs() { return PyModuleDef_Init(&vorlia::python::module_definition); }
