#pragma once

#include <Python.h>

#include <exception>
#include <optional>
#include <utility>

namespace vorlia::python {

// Runs core work with the thread detached from the interpreter, so that
// other threads run meanwhile. The work touches no Python object and holds
// no borrow that another thread could see. What it throws is thrown again
// once the thread is attached.
template <class Work>
auto detached(Work&& work) -> decltype(work()) {
  std::optional<decltype(work())> result;
  std::exception_ptr failure;
  Py_BEGIN_ALLOW_THREADS try { result.emplace(work()); } catch (...) {
    failure = std::current_exception();
  }
  Py_END_ALLOW_THREADS if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

}  // namespace vorlia::python
