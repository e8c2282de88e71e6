/*
 * Constructs the borrow guards, each taking its borrow or raising RuntimeError on conflict; the
 * header's destructors release what was taken.
 */
#include "python/borrow.hpp"

#include <Python.h>

#include "python/errors.hpp"

namespace vorlia::python {

SharedBorrow::SharedBorrow(BorrowCounter& counter) : counter_(counter) {
  if (!counter.try_share()) raise(PyExc_RuntimeError, "Already mutably borrowed");
}

ExclusiveBorrow::ExclusiveBorrow(BorrowCounter& counter) : counter_(counter) {
  if (!counter.try_exclusive()) raise(PyExc_RuntimeError, "Already borrowed");
}

#ifdef Py_GIL_DISABLED
QuickBorrow::QuickBorrow(BorrowCounter& counter) : borrow_(counter) {}
#else
// Under the GIL only the check is made and no count is taken, so there is nothing to release.
QuickBorrow::QuickBorrow(BorrowCounter& counter) {
  if (counter.is_exclusive()) raise(PyExc_RuntimeError, "Already mutably borrowed");
}
#endif

}  // namespace vorlia::python
