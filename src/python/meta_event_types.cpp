/*
 * Defines two read-only Python views, Meta and Event, over score records held by value. Every
 * getter and repr goes through read_property, which casts the object, holds a shared borrow and
 * converts one field while the borrow lasts. Meta fields are served by getters instantiated from
 * member pointers, and empty optionals map to None. Event reads bar and bpm directly and its
 * remaining fields through detail_of(event). Neither class can be instantiated from Python;
 * new_meta_object and new_event_object copy a record into a fresh instance.
 */
#include <cstddef>

#include "python/convert.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/repr_text.hpp"
#include "python/types.hpp"
#include "python/values.hpp"
#include "score/score.hpp"

namespace vorlia::python {

namespace {

// Read receives a const reference to the stored record and must return a new reference, or null
// with an error set; the borrow is released only after it returns.
template <class Record, class Read>
PyObject* read_property(PyObject* self, Read&& read) {
  return guarded([&] {
    Instance<Record>* object = instance_of<Record>(self);
    SharedBorrow borrow(object->borrow);
    return read(object->value);
  });
}

// An empty optional gives a new reference to None, e.g. a missing basebpm reads as None.
PyObject* optional_float(const std::optional<double>& value) {
  if (!value) Py_RETURN_NONE;
  return check(PyFloat_FromDouble(*value));
}

// A present value becomes a new Fraction object of the shared Fraction type.
PyObject* optional_fraction(const OptionalFraction& value) {
  if (!value) Py_RETURN_NONE;
  return new_fraction_object(*value);
}

// An empty text reads as None, otherwise as a Python str.
PyObject* optional_text(const BoxedOptional<std::string>& text) {
  if (!text) Py_RETURN_NONE;
  return new_str(*text);
}

// One getter is instantiated per member pointer, so the table below needs no hand-written function
// for each text field.
template <std::optional<std::string> Meta::* Field>
PyObject* meta_text(PyObject* self, void*) {
  // new_optional_str produces None for an empty field itself.
  return read_property<Meta>(self, [](const Meta& meta) { return new_optional_str(meta.*Field); });
}

// Used only for the two double fields, movieoffset and basebpm.
template <std::optional<double> Meta::* Field>
PyObject* meta_number(PyObject* self, void*) {
  return read_property<Meta>(self, [](const Meta& meta) { return optional_float(meta.*Field); });
}

// Getters only, so every Meta attribute is read-only.
PyGetSetDef meta_getset[] = {
    {"title", meta_text<&Meta::title>, nullptr, nullptr, nullptr},
    {"subtitle", meta_text<&Meta::subtitle>, nullptr, nullptr, nullptr},
    {"artist", meta_text<&Meta::artist>, nullptr, nullptr, nullptr},
    {"genre", meta_text<&Meta::genre>, nullptr, nullptr, nullptr},
    {"designer", meta_text<&Meta::designer>, nullptr, nullptr, nullptr},
    {"difficulty", meta_text<&Meta::difficulty>, nullptr, nullptr, nullptr},
    {"playlevel", meta_text<&Meta::playlevel>, nullptr, nullptr, nullptr},
    {"songid", meta_text<&Meta::songid>, nullptr, nullptr, nullptr},
    {"wave", meta_text<&Meta::wave>, nullptr, nullptr, nullptr},
    {"waveoffset", meta_text<&Meta::waveoffset>, nullptr, nullptr, nullptr},
    {"jacket", meta_text<&Meta::jacket>, nullptr, nullptr, nullptr},
    {"background", meta_text<&Meta::background>, nullptr, nullptr, nullptr},
    {"movie", meta_text<&Meta::movie>, nullptr, nullptr, nullptr},
    {"movieoffset", meta_number<&Meta::movieoffset>, nullptr, nullptr, nullptr},
    {"basebpm", meta_number<&Meta::basebpm>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* meta_repr_slot(PyObject* self) {
  return read_property<Meta>(self, [](const Meta& meta) { return meta_repr(meta); });
}

// An empty docstring.
PyType_Slot meta_slots[] = {
    {Py_tp_doc, const_cast<char*>("")},
    {Py_tp_repr, reinterpret_cast<void*>(meta_repr_slot)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Meta>)},
    {Py_tp_getset, meta_getset},
    {0, nullptr},
};

// Not instantiable from Python; instances come from new_meta_object.
PyType_Spec meta_spec = instance_spec<Meta>("builtins.Meta", meta_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType meta_process_type(&meta_spec);

PyObject* event_bar(PyObject* self, void*) {
  // bar is not optional, so it always yields a Fraction.
  return read_property<Event>(self, [](const Event& event) { return new_fraction_object(event.bar); });
}
PyObject* event_bpm(PyObject* self, void*) {
  return read_property<Event>(self, [](const Event& event) { return optional_fraction(event.bpm); });
}
PyObject* event_bar_length(PyObject* self, void*) {
  // Each remaining Event field is read through detail_of(event).
  return read_property<Event>(self, [](const Event& event) { return optional_fraction(detail_of(event).bar_length); });
}
PyObject* event_sentence_length(PyObject* self, void*) {
  return read_property<Event>(self, [](const Event& event) -> PyObject* {
    const std::optional<int32_t>& length = detail_of(event).sentence_length;
    if (!length) Py_RETURN_NONE;
    // An int32_t always fits in a C long, so PyLong_FromLong cannot truncate it.
    return check(PyLong_FromLong(*length));
  });
}
PyObject* event_speed(PyObject* self, void*) {
  return read_property<Event>(self, [](const Event& event) { return optional_float(detail_of(event).speed); });
}
PyObject* event_section(PyObject* self, void*) {
  return read_property<Event>(self, [](const Event& event) { return optional_text(detail_of(event).section); });
}
PyObject* event_text(PyObject* self, void*) {
  return read_property<Event>(self, [](const Event& event) { return optional_text(detail_of(event).text); });
}

// Getters only, so every Event attribute is read-only.
PyGetSetDef event_getset[] = {
    {"bar", event_bar, nullptr, nullptr, nullptr},
    {"bpm", event_bpm, nullptr, nullptr, nullptr},
    {"bar_length", event_bar_length, nullptr, nullptr, nullptr},
    {"sentence_length", event_sentence_length, nullptr, nullptr, nullptr},
    {"speed", event_speed, nullptr, nullptr, nullptr},
    {"section", event_section, nullptr, nullptr, nullptr},
    {"text", event_text, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* event_repr_slot(PyObject* self) {
  return read_property<Event>(self, [](const Event& event) { return event_repr(event); });
}

PyType_Slot event_slots[] = {
    {Py_tp_doc, const_cast<char*>("Lightweight event view exposed to Python")},
    {Py_tp_repr, reinterpret_cast<void*>(event_repr_slot)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<Event>)},
    {Py_tp_getset, event_getset},
    {0, nullptr},
};

// Not instantiable from Python; instances come from new_event_object.
PyType_Spec event_spec = instance_spec<Event>("builtins.Event", event_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType event_process_type(&event_spec);

}  // namespace

PyTypeObject* meta_type() noexcept { return meta_process_type.get(); }
PyTypeObject* event_type() noexcept { return event_process_type.get(); }

// new_instance takes its value by value, so each object holds its own copy of the record passed
// in.
PyObject* new_meta_object(const Meta& value) { return new_instance(require(meta_type()), value); }
PyObject* new_event_object(const Event& value) { return new_instance(require(event_type()), value); }

}  // namespace vorlia::python
