#include "python/errors.hpp"

#include <atomic>
#include <string>

#include "json/json_reader.hpp"
#include "python/os_errors.hpp"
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

// Each entry point's message prefix, and whether it opens a file: such an
// entry point raises OSError for every failure, so that `except OSError`
// catches any file that could not be read as a chart.
struct EntryPointRow {
  std::string_view prefix;
  bool opens_file;
};

EntryPointRow entry_point_row(EntryPoint entry) noexcept {
  switch (entry) {
    case EntryPoint::open_score:
      return {"Failed to open score: ", true};
    case EntryPoint::open_sus_score:
      return {"Failed to open SUS score: ", true};
    case EntryPoint::open_json_score:
      return {"Failed to open JSON score: ", true};
    case EntryPoint::score_json:
      return {"Invalid score JSON: ", false};
    case EntryPoint::rebase_argument:
      return {"Invalid rebase JSON: ", false};
    case EntryPoint::rebase_dict:
      return {"Invalid rebase dict: ", false};
    case EntryPoint::rebase_text:
      return {"Invalid JSON: ", false};
    case EntryPoint::drawing:
    case EntryPoint::any:
      break;
  }
  return {"", false};
}

// The exception type of each kind of core error, where no file was opened;
// null only when InternalFault could not be made (that error is set).
PyObject* exception_type(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::os_error:
    case ErrorKind::file_too_large:
    case ErrorKind::bad_file_name:
    case ErrorKind::not_utf8:
      return PyExc_OSError;
    case ErrorKind::invalid_json:
    case ErrorKind::not_json_object:
    case ErrorKind::chart_too_long:
    case ErrorKind::drawing_too_large:
    case ErrorKind::image_too_large:
      return PyExc_ValueError;
    case ErrorKind::broken_score:
      return internal_fault_type();
    case ErrorKind::render_failed:
    case ErrorKind::encode_failed:
      return PyExc_RuntimeError;
    case ErrorKind::zero_denominator:
      return PyExc_ZeroDivisionError;
    case ErrorKind::fraction_overflow:
      break;
  }
  return PyExc_OverflowError;
}

}  // namespace

void raise_core_error(EntryPoint entry, ErrorKind kind, std::string_view text, int os_code, std::string_view path) {
  const EntryPointRow row = entry_point_row(entry);
  std::string message;
  message.reserve(row.prefix.size() + text.size());
  message.append(row.prefix).append(text);
  if (row.opens_file) {
    // The text of a system error is its description and " (os error N)".
    raise_os_error(message, os_code, text.substr(0, text.rfind(" (os error ")), path);
  }
  PyObject* type = exception_type(kind);
  if (type == nullptr) throw PythonError();
  raise(type, message);
}

void raise_core_error(EntryPoint entry, const JsonError& error) {
  raise_core_error(entry, ErrorKind::invalid_json, json_error_text(error));
}

void raise_core_error(EntryPoint entry, const FractionError& error) {
  raise_core_error(entry, fraction_error_kind(error.fault()), error.what());
}

void set_internal_fault(const char* message) noexcept {
  PyObject* type = internal_fault_type();
  if (type == nullptr) return;
  PyErr_SetString(type, message);
}

}  // namespace vorlia::python
