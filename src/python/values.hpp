#pragma once

#include <Python.h>

#include "fraction/fraction.hpp"
#include "score/score.hpp"

namespace vorlia::python {

// New Python objects holding a copy of a core value.
PyObject* new_fraction_object(Fraction value);
PyObject* new_meta_object(const Meta& value);
PyObject* new_event_object(const Event& value);
PyObject* new_score_object(Score value);

}  // namespace vorlia::python
