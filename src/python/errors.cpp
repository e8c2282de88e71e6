#include "python/errors.hpp"

#include <atomic>
#include <string>

#include "python/py_ref.hpp"

namespace vorlia::python {

PyObject* check(PyObject* result) {
  if (result == nullptr) throw PythonError();
  return result;
}

void raise(PyObject* type, std::string_view message) {
  PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(message.data(), Py_ssize_t(message.size())));
  if (text) PyErr_SetObject(type, text.get());
  throw PythonError();
}

void raise(PyObject* type, std::string_view prefix, std::string_view text) {
  std::string message;
  message.reserve(prefix.size() + text.size());
  message.append(prefix).append(text);
  raise(type, message);
}

void add_parameter_note(const char* parameter) {
  add_note(PyRef::steal(PyUnicode_FromFormat("while processing '%s'", parameter)).release());
}

void add_note(PyObject* text) {
  PyRef note = PyRef::steal(text);
  PyObject* raised = PyErr_GetRaisedException();
  if (raised == nullptr) return;
  if (note) {
    PyRef result = PyRef::steal(PyObject_CallMethod(raised, "add_note", "O", note.get()));
    if (!result) {
      // A failing add_note must not hide the original error.
      PyErr_Clear();
    }
  } else {
    PyErr_Clear();
  }
  PyErr_SetRaisedException(raised);
}

namespace {

// Deriving from BaseException keeps `except Exception` from swallowing a fault.
PyObject* internal_fault_type() noexcept {
  static std::atomic<PyObject*> type{nullptr};
  static PyMutex mutex{};
  if (PyObject* ready = type.load(std::memory_order_acquire)) return ready;
  PyMutex_Lock(&mutex);
  PyObject* created = type.load(std::memory_order_relaxed);
  if (created == nullptr) {
    created = PyErr_NewExceptionWithDoc("vorlia_scores_rs.InternalFault",
                                        "A broken internal invariant, raised instead of ending the process.",
                                        PyExc_BaseException, nullptr);
    type.store(created, std::memory_order_release);
  }
  PyMutex_Unlock(&mutex);
  return created;
}

}  // namespace

void set_internal_fault(const char* message) noexcept {
  PyObject* type = internal_fault_type();
  if (type == nullptr) return;
  PyErr_SetString(type, message);
}

}  // namespace vorlia::python
