// Drawing keeps its final class shape here until its members land; the
// one-call functions arrive with the renderer.
#include "python/instance.hpp"
#include "python/one_call_functions.hpp"
#include "python/process_type.hpp"
#include "python/types.hpp"

namespace vorlia::python {

namespace {

struct Pending {};

PyType_Slot pending_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Pending>)}, {0, nullptr}};
PyType_Spec drawing_spec = instance_spec<Pending>("builtins.Drawing", pending_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType drawing_process_type(&drawing_spec);
PyMethodDef no_functions[] = {{nullptr, nullptr, 0, nullptr}};

}  // namespace

PyTypeObject* drawing_type() noexcept { return drawing_process_type.get(); }
PyMethodDef* one_call_functions() noexcept { return no_functions; }

}  // namespace vorlia::python
