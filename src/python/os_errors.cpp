#include "python/os_errors.hpp"

#include <Python.h>

#include <array>
#include <string>

#include "python/convert.hpp"
#include "python/errors.hpp"
#include "python/py_ref.hpp"

namespace vorlia::python {

namespace {

// str() of the message alone: OSError's own str would put "[Errno N]" and
// the file name in front of the module's fixed text.
PyObject* message_str(PyObject* self) { return reinterpret_cast<PyTypeObject*>(PyExc_BaseException)->tp_str(self); }

// Pickles as the standard class, which another process can find by name.
PyObject* reduce_to_standard_class(PyObject* self, PyObject*) {
  PyRef code = PyRef::steal(PyObject_GetAttrString(self, "errno"));
  PyRef description = PyRef::steal(PyObject_GetAttrString(self, "strerror"));
  PyRef filename = PyRef::steal(PyObject_GetAttrString(self, "filename"));
  if (!code || !description || !filename) return nullptr;
  return Py_BuildValue("(O(OOO))", Py_TYPE(self)->tp_base, code.get(), description.get(), filename.get());
}

PyMethodDef methods[] = {
    {"__reduce__", reduce_to_standard_class, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_str, reinterpret_cast<void*>(message_str)},
    {Py_tp_methods, methods},
    {0, nullptr},
};

// One subclass for each standard class met so far, made once per process
// (there are about fifteen).
struct Subclass {
  PyObject* standard = nullptr;
  PyObject* ours = nullptr;
};
std::array<Subclass, 32> subclasses{};
PyMutex subclasses_mutex{};

PyObject* subclass_of(PyObject* standard) {
  PyMutex_Lock(&subclasses_mutex);
  PyObject* found = nullptr;
  for (Subclass& entry : subclasses) {
    if (entry.standard == standard) {
      found = entry.ours;
      break;
    }
    if (entry.standard != nullptr) continue;
    const std::string name = std::string("vorlia_scores_rs.") + reinterpret_cast<PyTypeObject*>(standard)->tp_name;
    PyType_Spec spec{name.c_str(), 0, 0, Py_TPFLAGS_DEFAULT, slots};
    found = PyType_FromSpecWithBases(&spec, standard);
    if (found != nullptr) entry = Subclass{Py_NewRef(standard), found};
    break;
  }
  PyMutex_Unlock(&subclasses_mutex);
  // Past the table's room, the standard class itself.
  return found != nullptr || PyErr_Occurred() ? found : standard;
}

}  // namespace

void raise_os_error(std::string_view message, int code, std::string_view description, std::string_view filename) {
  if (code == 0) raise(PyExc_OSError, message);
  // OSError(code, text) gives the subclass the system error maps to.
  PyRef probe = PyRef::steal(check(PyObject_CallFunction(PyExc_OSError, "is", code, "")));
  PyObject* type = check(subclass_of(reinterpret_cast<PyObject*>(Py_TYPE(probe.get()))));
  PyRef text = PyRef::steal(new_str(message));
  PyRef error = PyRef::steal(check(PyObject_CallOneArg(type, text.get())));
  PyRef number = PyRef::steal(check(PyLong_FromLong(code)));
  PyRef reason = PyRef::steal(new_str(description));
  PyRef name = PyRef::steal(check(PyUnicode_DecodeFSDefaultAndSize(filename.data(), Py_ssize_t(filename.size()))));
  if (PyObject_SetAttrString(error.get(), "errno", number.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "strerror", reason.get()) < 0 ||
      PyObject_SetAttrString(error.get(), "filename", name.get()) < 0)
    throw PythonError();
  PyErr_SetObject(type, error.get());
  throw PythonError();
}

}  // namespace vorlia::python
