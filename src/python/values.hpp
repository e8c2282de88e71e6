#pragma once

#include <Python.h>

#include "fraction/fraction.hpp"
#include "score/score.hpp"
#include "score/timeline.hpp"

namespace vorlia::python {

// New Python objects holding a copy of a core value.
PyObject* new_fraction_object(Fraction value);
PyObject* new_meta_object(const Meta& value);
PyObject* new_event_object(const Event& value);
PyObject* new_score_object(Score value);

// The time caches a score object keeps beside its score, so that its time
// queries and drawings share them and a score drawn again is drawn faster.
// `score_object` is a score object; the caches are written only under an
// exclusive borrow of it.
TimeCaches& score_caches(PyObject* score_object) noexcept;

}  // namespace vorlia::python
