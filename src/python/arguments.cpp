/*
 * Binds Python call arguments to named parameters the way CPython does, and adapts tuple-and-dict
 * calls to the vectorcall layout. bind_arguments fills positional slots first, then places each
 * keyword by name, then checks the required slots. Every error sets TypeError and throws
 * PythonError. TupleArguments lays positional items and then keyword values into one array, with a
 * tuple of their names, as vectorcall expects.
 */
#include "python/arguments.hpp"

#include "python/errors.hpp"

namespace vorlia::python {

void bind_arguments(const char* function, const char* const* names, size_t count, size_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  // PyVectorcall_NARGS strips the offset flag bit that may be set in nargs.
  size_t positional = size_t(PyVectorcall_NARGS(size_t(nargs)));
  if (positional > count) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zu argument%s (%zu given)", function, count,
                 count == 1 ? "" : "s", positional);
    throw PythonError();
  }
  for (size_t i = 0; i < positional; ++i) out[i] = args[i];
  Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    size_t index = count;
    for (size_t i = 0; i < count; ++i) {
      if (PyUnicode_EqualToUTF8(key, names[i])) {
        index = i;
        break;
      }
    }
    if (index == count) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
      throw PythonError();
    }
    // out must start all null, as bind and bind_record provide, for this check to detect a slot
    // filled by position.
    if (out[index] != nullptr) {
      PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)", function, names[index],
                   index + 1);
      throw PythonError();
    }
    // In vectorcall, keyword values follow the positional ones in args, in kwnames order.
    out[index] = args[positional + size_t(k)];
  }
  // Only the first `required` slots are checked, so required parameters must come first in names.
  for (size_t i = 0; i < required; ++i) {
    if (out[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", function, names[i], i + 1);
      throw PythonError();
    }
  }
}

TupleArguments::TupleArguments(PyObject* args, PyObject* kwargs) {
  nargs_ = PyTuple_GET_SIZE(args);
  Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
  items_.reserve(size_t(nargs_ + keywords));
  // Positional items are borrowed from the args tuple; the destructor releases only the entries
  // after nargs_.
  for (Py_ssize_t i = 0; i < nargs_; ++i) items_.push_back(PyTuple_GET_ITEM(args, i));
  if (keywords == 0) return;
  kwnames_ = check(PyTuple_New(keywords));
  Py_ssize_t position = 0, index = 0;
  PyObject *key, *value;
  // Keyword values are held strongly: the caller's dict may change while arguments convert.
  while (PyDict_Next(kwargs, &position, &key, &value)) {
    // PyTuple_SET_ITEM steals a reference, so the key gets its own new one.
    PyTuple_SET_ITEM(kwnames_, index++, Py_NewRef(key));
    items_.push_back(Py_NewRef(value));
  }
}

}  // namespace vorlia::python
