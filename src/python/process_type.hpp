#pragma once

#include <Python.h>

#include <atomic>

namespace vorlia::python {

// A heap type created once per process on first use and shared afterwards;
// safe under concurrent first use (a waiting thread detaches in PyMutex_Lock).
class ProcessType {
 public:
  explicit ProcessType(PyType_Spec* spec) noexcept : spec_(spec) {}

  // Borrowed reference, or null with the Python error set.
  PyTypeObject* get() noexcept {
    if (PyTypeObject* ready = type_.load(std::memory_order_acquire)) return ready;
    PyMutex_Lock(&mutex_);
    PyTypeObject* type = type_.load(std::memory_order_relaxed);
    if (type == nullptr) {
      type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec_));
      type_.store(type, std::memory_order_release);
    }
    PyMutex_Unlock(&mutex_);
    return type;
  }

 private:
  PyType_Spec* spec_;
  std::atomic<PyTypeObject*> type_{nullptr};
  PyMutex mutex_{};
};

}  // namespace vorlia::python
