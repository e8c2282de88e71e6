/*
 * Holds one PyObject reference so that it is dropped exactly once. steal adopts a reference the
 * caller already owns, borrow takes a new one, and a move hands it on and leaves the source null.
 * After release the caller owns it and destruction does nothing.
 */
#pragma once

#include <Python.h>

#include <utility>

namespace vorlia::python {

// An owned (strong) reference; releases it on destruction.
class PyRef {
 public:
  PyRef() noexcept = default;
  static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
  static PyRef borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return PyRef(object);
  }

  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    // On self-move the inner exchange nulls object_ first, so old is null and the reference
    // survives; otherwise the old object is decremented only after both pointers are set.
    PyObject* old = std::exchange(object_, std::exchange(other.object_, nullptr));
    Py_XDECREF(old);
    return *this;
  }
  ~PyRef() { Py_XDECREF(object_); }

  PyObject* get() const noexcept { return object_; }
  PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit PyRef(PyObject* object) noexcept : object_(object) {}
  PyObject* object_ = nullptr;
};

}  // namespace vorlia::python
