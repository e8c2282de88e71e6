/*
 * Creates the RasterWarning category lazily, once per process, and issues it. The first caller
 * builds the exception type under a mutex and publishes it through an atomic, so later callers
 * read it without locking. warn_about joins all notices into one message.
 */
#include "python/raster_warning.hpp"

#include <atomic>

#include "python/py_ref.hpp"

namespace vorlia::python {

namespace {

std::atomic<PyTypeObject*> warning_type{nullptr};
PyMutex warning_mutex{};

}  // namespace

PyTypeObject* raster_warning_type() noexcept {
  if (PyTypeObject* ready = warning_type.load(std::memory_order_acquire)) return ready;
  // A waiting thread detaches in PyMutex_Lock.
  PyMutex_Lock(&warning_mutex);
  // Checked again under the lock, because another thread may have made the type between the first
  // load and PyMutex_Lock; the mutex orders this load, so relaxed is enough.
  PyTypeObject* type = warning_type.load(std::memory_order_relaxed);
  if (type == nullptr) {
    type = reinterpret_cast<PyTypeObject*>(PyErr_NewExceptionWithDoc(
        "vorlia_scores_rs.RasterWarning",
        "A PNG, JPEG or Raster call left out or replaced an image or font that the drawing named.", PyExc_UserWarning,
        nullptr));
    warning_type.store(type, std::memory_order_release);
  }
  PyMutex_Unlock(&warning_mutex);
  return type;
}

bool warn_about(const std::vector<std::string>& notices) {
  if (notices.empty()) return true;
  std::string text;
  for (const std::string& line : notices) {
    // Notices ["a", "b"] become the single message "a; b".
    if (!text.empty()) text += "; ";
    text += line;
  }
  PyTypeObject* category = raster_warning_type();
  if (category == nullptr) return false;
  // Addresses are cut short at a character boundary, but a path may hold
  // bytes that are not UTF-8.
  PyRef message = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "backslashreplace"));
  if (!message) return false;
  return PyErr_WarnFormat(reinterpret_cast<PyObject*>(category), 1, "%U", message.get()) == 0;
}

}  // namespace vorlia::python
