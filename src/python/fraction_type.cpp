/*
 * Defines the Python Fraction class over a C++ Fraction value stored in an Instance<Fraction>.
 * Construction parses a numerator and an optional denominator and validates them through
 * new_fraction, throwing FractionError on a fault. Every reader takes a shared borrow on the
 * instance's counter before touching the value, and every entry point runs its body through
 * guarded. The type object is built once per process by ProcessType; fraction_type and
 * new_fraction_object are how other code reaches it.
 */
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/py_ref.hpp"
#include "python/types.hpp"
#include "python/values.hpp"

namespace vorlia::python {

namespace {

using FractionObject = Instance<Fraction>;

// Returns the value by value, so the caller keeps a copy after the borrow is released at the end
// of this function.
Fraction value_of(PyObject* self) {
  FractionObject* fraction = instance_of<Fraction>(self);
  SharedBorrow borrow(fraction->borrow);
  return fraction->value;
}

// Unwraps a checked result: on a fault the fault is thrown inside a FractionError, so callers only
// ever see a valid Fraction.
Fraction checked_fraction(std::expected<Fraction, FractionFault> value) {
  if (!value) throw FractionError(value.error());
  return *value;
}

PyObject* fraction_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    // Null-terminated, as PyArg_ParseTupleAndKeywords requires; the order matches the "O|O"
    // format.
    static const char* keywords[] = {"numerator", "denominator", nullptr};
    PyObject* numerator_arg = nullptr;
    PyObject* denominator_arg = nullptr;
    // The numerator is required and the denominator optional; on failure the parser has already
    // set the Python error, so only PythonError is thrown.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:Fraction", const_cast<char**>(keywords), &numerator_arg,
                                     &denominator_arg))
      throw PythonError();
    int64_t numerator = converting("numerator", [&] { return extract_int(numerator_arg); });
    // An omitted denominator means 1, e.g. Fraction(3) becomes new_fraction(3, 1).
    int64_t denominator = denominator_arg == nullptr
                              ? 1
                              : converting("denominator", [&] { return extract_int(denominator_arg); });
    return new_instance(type, checked_fraction(new_fraction(numerator, denominator)));
  });
}

PyObject* fraction_numerator(PyObject* self, void*) {
  return guarded([&] { return check(PyLong_FromInt64(value_of(self).numerator)); });
}

PyObject* fraction_denominator(PyObject* self, void*) {
  return guarded([&] { return check(PyLong_FromInt64(value_of(self).denominator)); });
}

constexpr Parameters<1> limit_parameters{"limit_denominator", {"max_denominator"}, 1};

PyObject* fraction_limit_denominator(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto [max_arg] = bind(limit_parameters, args, nargs, kwnames);
    FractionObject* fraction = instance_of<Fraction>(self);
    // The borrow is held across the argument conversion and the limit_denominator call, which read
    // fraction->value directly.
    SharedBorrow borrow(fraction->borrow);
    // None means a bound of 1000000; any other value must convert to an integer.
    int64_t max_denominator = max_arg == Py_None ? 1000000
                                                 : converting("max_denominator", [&] { return extract_int(max_arg); });
    // Rejects 0 and negatives before limit_denominator runs, e.g. max_denominator=-5 gives
    // ValueError.
    if (max_denominator < 1) raise(PyExc_ValueError, "max_denominator must be at least 1");
    // The result is always a new object of the process-wide Fraction type; self is left unchanged.
    return new_fraction_object(checked_fraction(limit_denominator(fraction->value, max_denominator)));
  });
}

// What fractions.Fraction and other exact arithmetic read a value through.
PyObject* fraction_as_integer_ratio(PyObject* self, PyObject*) {
  return guarded([&] {
    const Fraction value = value_of(self);
    // Both integers are owned by PyRef, so they are released if the other conversion or
    // PyTuple_Pack fails; PyTuple_Pack takes its own references. For 3/4 the result is (3, 4).
    PyRef numerator = PyRef::steal(check(PyLong_FromInt64(value.numerator)));
    PyRef denominator = PyRef::steal(check(PyLong_FromInt64(value.denominator)));
    return check(PyTuple_Pack(2, numerator.get(), denominator.get()));
  });
}

// Backs float(f) through the nb_float slot.
PyObject* fraction_float(PyObject* self) {
  return guarded([&] { return check(PyFloat_FromDouble(fraction_to_double(value_of(self)))); });
}

// Serves both str() and repr(), as the slot table shows.
PyObject* fraction_str(PyObject* self) {
  return guarded([&] { return new_str(format_fraction(value_of(self))); });
}

// Getters with no setters, so numerator and denominator are read-only from Python.
PyGetSetDef fraction_getset[] = {
    {"numerator", fraction_numerator, nullptr, nullptr, nullptr},
    {"denominator", fraction_denominator, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The "$self ... --" prefix in each docstring is the text signature that inspect.signature reads.
PyMethodDef fraction_methods[] = {
    {"limit_denominator", as_method(fraction_limit_denominator), METH_FASTCALL | METH_KEYWORDS,
     "limit_denominator($self, max_denominator)\n--\n\n"},
    {"as_integer_ratio", fraction_as_integer_ratio, METH_NOARGS,
     "as_integer_ratio($self)\n--\n\nThe numerator and the denominator, as a pair of integers"},
    {nullptr, nullptr, 0, nullptr},
};

// The dealloc slot destroys the value and the borrow counter, frees the object and drops the
// reference the instance held on its heap type.
PyType_Slot fraction_slots[] = {
    {Py_tp_doc, const_cast<char*>("Fraction(numerator, denominator=1)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(fraction_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Fraction>)},
    {Py_tp_getset, fraction_getset},
    {Py_tp_methods, fraction_methods},
    {Py_nb_float, reinterpret_cast<void*>(fraction_float)},
    {Py_tp_str, reinterpret_cast<void*>(fraction_str)},
    {Py_tp_repr, reinterpret_cast<void*>(fraction_str)},
    {0, nullptr},
};

// No extra flags: unlike the module's other classes, Fraction can be instantiated from Python.
PyType_Spec fraction_spec = instance_spec<Fraction>("builtins.Fraction", fraction_slots, 0);
// The type object is created on the first fraction_type call, not at load time.
ProcessType fraction_process_type(&fraction_spec);

}  // namespace

// Null with the Python error set if the type could not be created.
PyTypeObject* fraction_type() noexcept { return fraction_process_type.get(); }

// require turns a null type into a thrown PythonError before any allocation.
PyObject* new_fraction_object(Fraction value) { return new_instance(require(fraction_type()), value); }

}  // namespace vorlia::python
