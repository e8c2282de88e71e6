#pragma once

#include <Python.h>

#include <concepts>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>

#include "error/error_kind.hpp"
#include "fraction/fraction.hpp"

namespace vorlia {
struct JsonError;
}

namespace vorlia::python {

// Unwinds a binding function to its boundary; the Python error is already set.
struct PythonError : std::exception {
  const char* what() const noexcept override { return "Python exception set"; }
};

// Returns the new reference, or throws PythonError when it is null.
PyObject* check(PyObject* result);

[[noreturn]] void raise(PyObject* type, std::string_view message);

// What the caller asked for when a core error came back: it gives the
// message its prefix, and a file that cannot be opened as a chart raises
// OSError whatever went wrong inside it.
enum class EntryPoint : uint8_t {
  open_score,       // Score.open and the one-call functions' chart file
  open_sus_score,   // Score.open_sus
  open_json_score,  // Score.open_json
  score_json,       // Score.from_json, from_dict and load given JSON
  rebase_argument,  // the one-call functions' rebase_json
  rebase_dict,      // a Rebase read from a dict
  rebase_text,      // a Rebase read from a str or a file-like object
  drawing,          // a drawing or its image: no prefix
  any,              // an error thrown from anywhere (a fraction out of range): no prefix
};

// The one way from a core error to a Python exception: the kind picks the
// type, the entry point the prefix before the display text. `path` is the
// OSError's filename, and `os_code` its errno, for an entry point that
// opens a file.
[[noreturn]] void raise_core_error(EntryPoint entry, ErrorKind kind, std::string_view text, int os_code = 0,
                                   std::string_view path = {});

// Any core error record: a kind, a display text and, for a file, the
// system's error number.
template <class Error>
  requires requires(const Error& error) {
    { error.kind } -> std::convertible_to<ErrorKind>;
    { error.text } -> std::convertible_to<std::string_view>;
  }
[[noreturn]] void raise_core_error(EntryPoint entry, const Error& error, std::string_view path = {}) {
  int os_code = 0;
  if constexpr (requires { error.os_code; }) os_code = error.os_code;
  raise_core_error(entry, error.kind, error.text, os_code, path);
}

// The JSON reader's position record, displayed by json_error_text.
[[noreturn]] void raise_core_error(EntryPoint entry, const JsonError& error);
[[noreturn]] void raise_core_error(EntryPoint entry, const FractionError& error);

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
    // A fraction error becomes its exception here; the handlers below then
    // see that raise as the PythonError it throws.
    try {
      return body();
    } catch (const FractionError& error) {
      raise_core_error(EntryPoint::any, error);
    }
  } catch (const PythonError&) {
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
