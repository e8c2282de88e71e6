/*
 * Exposes parsed lyrics to Python as Lyric, a class that Python cannot instantiate directly. The
 * static load method reads the content argument into a std::string, parses it through read_lyric
 * inside detached and wraps the result in a new instance. word_count reads the stored Lyric under
 * a shared borrow.
 */
#include "lyric/lyric.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/types.hpp"
#include "python/values.hpp"

namespace vorlia::python {

namespace {

// Registered with METH_STATIC, so the first parameter carries no instance and is ignored.
PyObject* lyric_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Parameters<1> parameters{"load", {"content"}, 1};
    auto [content] = bind(parameters, args, nargs, kwnames);
    std::string text = extract_text(content, "content");
    // The parse works only on the local std::string, not on the Python argument.
    return new_instance(require(lyric_type()), detached([&] { return read_lyric(text); }));
  });
}

PyObject* lyric_word_count(PyObject* self, PyObject*) {
  return guarded([&] {
    Instance<Lyric>* lyric = instance_of<Lyric>(self);
    // The shared borrow keeps the Lyric in place until the count has been converted.
    SharedBorrow borrow(lyric->borrow);
    // PyLong_FromSize_t matches the size_t count; check throws if the conversion fails.
    return check(PyLong_FromSize_t(word_count(lyric->value)));
  });
}

PyMethodDef lyric_methods[] = {
    {"load", as_method(lyric_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "load(content)\n--\n\nLoad lyrics from a string or a file-like object"},
    {"word_count", lyric_word_count, METH_NOARGS, "word_count($self)\n--\n\nGet the number of words"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot lyric_slots[] = {
    {Py_tp_doc, const_cast<char*>("Python wrapper for Lyric")},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Lyric>)},
    {Py_tp_methods, lyric_methods},
    {0, nullptr},
};

// With DISALLOW_INSTANTIATION, calling Lyric() raises TypeError; objects are made by load.
PyType_Spec lyric_spec = instance_spec<Lyric>("builtins.Lyric", lyric_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType lyric_process_type(&lyric_spec);

}  // namespace

PyTypeObject* lyric_type() noexcept { return lyric_process_type.get(); }

}  // namespace vorlia::python
