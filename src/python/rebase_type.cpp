/*
 * Defines the Python Rebase type, whose objects come only from its static loaders. load,
 * from_json, from_dict and load_from_dict reduce a str, a dict serialised to JSON text, or load's
 * value to text. new_rebase parses that text detached from the interpreter and wraps the result.
 * Calling a Rebase, or its apply or rebase methods, goes through apply_as. apply_as reads the
 * rebase under a shared borrow, holds the score under an exclusive one, and returns a new Score
 * object made by apply_rebase.
 */
#include "json/json_reader.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/types.hpp"
#include "python/values.hpp"
#include "rebase/apply_rebase.hpp"
#include "rebase/read_rebase.hpp"

namespace vorlia::python {

namespace {

// The loaders pass rebase_dict or rebase_text as entry, according to the kind of input, and
// raise_core_error receives it along with the parse error.
PyObject* new_rebase(std::string_view text, EntryPoint entry) {
  auto rebase = detached([&] { return read_rebase(text); });
  if (!rebase) raise_core_error(entry, rebase.error());
  return new_instance(require(rebase_type()), std::move(*rebase));
}

PyObject* rebase_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Parameters<1> parameters{"load", {"value"}, 1};
    auto [value] = bind(parameters, args, nargs, kwnames);
    // Dicts are tested first; any other value goes to extract_text, with "value" as the name its
    // conversion uses.
    if (is_dict(value)) return new_rebase(dict_to_json_text(value), EntryPoint::rebase_dict);
    return new_rebase(extract_text(value, "value"), EntryPoint::rebase_text);
  });
}

PyObject* rebase_from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Parameters<1> parameters{"from_json", {"json_str"}, 1};
    auto [json_arg] = bind(parameters, args, nargs, kwnames);
    // Unlike load, from_json goes through extract_str; converting ties any conversion failure to
    // the name json_str.
    std::string text = converting("json_str", [&] { return extract_str(json_arg); });
    return new_rebase(text, EntryPoint::rebase_text);
  });
}

// from_dict and load_from_dict share this body. function is passed so that argument errors name
// the method actually called, which is why parameters is a local here and not a static.
PyObject* from_dict_as(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const Parameters<1> parameters{function, {"dict"}, 1};
    auto [value] = bind(parameters, args, nargs, kwnames);
    return new_rebase(dict_to_json_text(value), EntryPoint::rebase_dict);
  });
}

PyObject* rebase_from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return from_dict_as("from_dict", args, nargs, kwnames);
}

PyObject* rebase_load_from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return from_dict_as("load_from_dict", args, nargs, kwnames);
}

PyObject* apply_as(const char* function, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    const Parameters<1> parameters{function, {"score"}, 1};
    auto [score_arg] = bind(parameters, args, nargs, kwnames);
    Instance<Rebase>* rebase = instance_of<Rebase>(self);
    // The borrows are taken in this order, rebase then score, and both are held until apply_rebase
    // returns; they end in reverse order when the lambda exits.
    SharedBorrow rebase_borrow(rebase->borrow);
    Instance<Score>* score = converting("score", [&] {
      if (!PyObject_TypeCheck(score_arg, require(score_type()))) {
        PyErr_Format(PyExc_TypeError, "'%T' object is not a Score", score_arg);
        throw PythonError();
      }
      return instance_of<Score>(score_arg);
    });
    // optional lets the exclusive borrow be taken inside converting, which ties a failure to take
    // it to the score argument, yet still outlive that lambda.
    std::optional<ExclusiveBorrow> score_borrow;
    converting("score", [&] { score_borrow.emplace(score->borrow); });
    return new_score_object(apply_rebase(rebase->value, score->value));
  });
}

PyObject* rebase_apply(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return apply_as("apply", self, args, nargs, kwnames);
}

PyObject* rebase_rebase(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return apply_as("rebase", self, args, nargs, kwnames);
}

PyObject* rebase_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&] {
    TupleArguments call(args, kwargs);
    // TupleArguments turns the tuple-and-dict call into the vector form apply_as takes, so
    // rebase(score) behaves like rebase.apply(score), with errors under the name "Rebase".
    return apply_as("Rebase", self, call.args(), call.nargs(), call.kwnames());
  });
}

PyMethodDef rebase_methods[] = {
    {"load", as_method(rebase_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC, "load(value)\n--\n\n"},
    {"from_json", as_method(rebase_from_json), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_json(json_str)\n--\n\nLoad from JSON string"},
    {"from_dict", as_method(rebase_from_dict), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_dict(dict)\n--\n\nLoad from a Python dict (serialised to JSON internally)"},
    {"load_from_dict", as_method(rebase_load_from_dict), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "load_from_dict(dict)\n--\n\n"},
    {"apply", as_method(rebase_apply), METH_FASTCALL | METH_KEYWORDS,
     "apply($self, score)\n--\n\nApply rebase to a score"},
    {"rebase", as_method(rebase_rebase), METH_FASTCALL | METH_KEYWORDS, "rebase($self, score)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot rebase_slots[] = {
    {Py_tp_doc, const_cast<char*>("Python wrapper for Rebase")},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Rebase>)},
    {Py_tp_methods, rebase_methods},
    {Py_tp_call, reinterpret_cast<void*>(rebase_call)},
    {0, nullptr},
};

// Disallowing instantiation means Rebase() cannot build one; the loaders are the only way in.
PyType_Spec rebase_spec = instance_spec<Rebase>("builtins.Rebase", rebase_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType rebase_process_type(&rebase_spec);

}  // namespace

PyTypeObject* rebase_type() noexcept { return rebase_process_type.get(); }

}  // namespace vorlia::python
