#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <string_view>

#include "fraction/fraction.hpp"

namespace vorlia::python {

// Unwinds a binding function to its boundary; the Python error is already set.
struct PythonError : std::exception {
  const char* what() const noexcept override { return "Python exception set"; }
};

// Returns the new reference, or throws PythonError when it is null.
PyObject* check(PyObject* result);

[[noreturn]] void raise(PyObject* type, std::string_view message);
// The message is the fixed prefix followed directly by the error's display text.
[[noreturn]] void raise(PyObject* type, std::string_view prefix, std::string_view text);

// Adds the note "while processing '<parameter>'" to the exception being raised.
void add_parameter_note(const char* parameter);
// Adds a note (a new str reference, taken over; null when making it failed)
// to the exception being raised. A failure here never hides that exception.
void add_note(PyObject* text);

void set_internal_fault(const char* message) noexcept;

// Runs a binding body and turns anything it throws into the Python exception
// the caller expects; an internal fault never escapes as a C++ exception.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const PythonError&) {
  } catch (const FractionError& error) {
    PyErr_SetString(error.fault() == FractionFault::zero_denominator ? PyExc_ZeroDivisionError : PyExc_OverflowError,
                    error.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    set_internal_fault(error.what());
  } catch (...) {
    set_internal_fault("unknown internal fault");
  }
  return failure;
}

template <class Body>
PyObject* guarded(Body&& body) noexcept {
  return guarded<PyObject*>(nullptr, std::forward<Body>(body));
}

}  // namespace vorlia::python
