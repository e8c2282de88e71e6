#pragma once

#include <Python.h>

#include <memory>
#include <utility>

#include "python/borrow.hpp"
#include "python/errors.hpp"

namespace vorlia::python {

// The layout of every object of the module's classes: a value held by value
// plus its borrow counter.
template <class T>
struct Instance {
  PyObject_HEAD BorrowCounter borrow;
  T value;
};

template <class T>
Instance<T>* instance_of(PyObject* object) noexcept {
  return reinterpret_cast<Instance<T>*>(object);
}

template <class T>
void destroy_instance(PyObject* object) noexcept {
  PyTypeObject* type = Py_TYPE(object);
  Instance<T>* self = instance_of<T>(object);
  std::destroy_at(&self->value);
  std::destroy_at(&self->borrow);
  type->tp_free(object);
  Py_DECREF(type);
}

// A new object of `type` holding `value`.
template <class T>
PyObject* new_instance(PyTypeObject* type, T value) {
  PyObject* object = check(type->tp_alloc(type, 0));
  Instance<T>* self = instance_of<T>(object);
  std::construct_at(&self->borrow);
  std::construct_at(&self->value, std::move(value));
  return object;
}

// `size`: of an object that extends Instance<T> with fields of its own.
template <class T>
PyType_Spec instance_spec(const char* name, PyType_Slot* slots, unsigned long extra_flags,
                          size_t size = sizeof(Instance<T>)) {
  return PyType_Spec{name, int(size), 0,
                     static_cast<unsigned int>(Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | extra_flags), slots};
}

}  // namespace vorlia::python
