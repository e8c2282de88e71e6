#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <tuple>
#include <vector>

namespace vorlia::python {

// Binds vectorcall arguments to named positional-or-keyword parameters the
// way CPython binds them; raises TypeError (through PythonError) with the
// interpreter's usual wording. Absent parameters are left null.
void bind_arguments(const char* function, const char* const* names, size_t count, size_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

template <size_t N>
struct Parameters {
  const char* function;
  std::array<const char*, N> names;
  size_t required = 0;
};

template <size_t N>
std::array<PyObject*, N> bind(const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  std::array<PyObject*, N> bound{};
  bind_arguments(parameters.function, parameters.names.data(), N, parameters.required, args, nargs, kwnames,
                 bound.data());
  return bound;
}

// Binds the first `count` parameters into Record, an aggregate of PyObject*
// members declared in the order of the parameter names, so that the
// arguments are read by name.
template <class Record, size_t N>
Record bind_record(const Parameters<N>& parameters, size_t count, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) {
  static_assert(sizeof(Record) == N * sizeof(PyObject*), "one member per parameter");
  std::array<PyObject*, N> bound{};
  bind_arguments(parameters.function, parameters.names.data(), count, parameters.required, args, nargs, kwnames,
                 bound.data());
  return std::apply([](auto... argument) { return Record{argument...}; }, bound);
}

// The PyMethodDef form of a METH_FASTCALL | METH_KEYWORDS function.
inline PyCFunction as_method(PyObject* (*function)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) noexcept {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The vectorcall form of a tuple-and-dict call (tp_call, tp_new).
class TupleArguments {
 public:
  TupleArguments(PyObject* args, PyObject* kwargs);
  TupleArguments(const TupleArguments&) = delete;
  TupleArguments& operator=(const TupleArguments&) = delete;
  ~TupleArguments() {
    for (size_t i = size_t(nargs_); i < items_.size(); ++i) Py_DECREF(items_[i]);
    Py_XDECREF(kwnames_);
  }

  PyObject* const* args() const noexcept { return items_.data(); }
  Py_ssize_t nargs() const noexcept { return nargs_; }
  PyObject* kwnames() const noexcept { return kwnames_; }

 private:
  std::vector<PyObject*> items_;
  Py_ssize_t nargs_ = 0;
  PyObject* kwnames_ = nullptr;
};

// None counts as absent for optional parameters.
inline bool given(PyObject* argument) noexcept { return argument != nullptr && argument != Py_None; }

}  // namespace vorlia::python
