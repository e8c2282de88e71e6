#pragma once

#include <Python.h>

#include "score/score.hpp"

namespace vorlia::python {

// Short reprs for the record types: the kind, what identifies the value, and
// its sizes, for example "<Score 'Title' notes=941 events=1780>".
PyObject* score_repr(const char* kind, const Score* score);
PyObject* meta_repr(const Meta& meta);
PyObject* event_repr(const Event& event);

}  // namespace vorlia::python
