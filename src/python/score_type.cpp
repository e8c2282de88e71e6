/*
 * Defines the Python Score type. Each object extends the generic instance with a lazily made
 * note-count int and the TimeCaches used by the time queries. new_score_object constructs the
 * caches after allocation, and destroy_score ends them and drops the count before the base part is
 * destroyed. Getters read under a shared or quick borrow. set_meta and the time queries hold the
 * score exclusively, because they write the metadata or the caches. Reading charts is left to
 * score_readers and the repr text to repr_text.
 */
#include <array>
#include <atomic>

#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/py_ref.hpp"
#include "python/repr_text.hpp"
#include "python/score_readers.hpp"
#include "python/types.hpp"
#include "python/values.hpp"
#include "score/score_events.hpp"
#include "score/timeline.hpp"

namespace vorlia::python {

namespace {

using ScoreObject = Instance<Score>;

// A score object also keeps the int that note_count() gives, made by the
// first call: counts past 256 are not among CPython's shared small ints, and
// making one was a third of the call. A score's notes never change, nor its
// events, so its time caches stay good for its life.
struct CountingScoreObject : ScoreObject {
  // Null until the first note_count call; after that it holds one strong reference, which
  // destroy_score releases.
  PyObject* note_count;  // zeroed by tp_alloc; set once
  // tp_alloc does not construct it: new_score_object builds it in place with construct_at and
  // destroy_score ends it with destroy_at.
  TimeCaches caches;     // made by new_score_object
};

CountingScoreObject* counting_score(PyObject* self) noexcept {
  // Valid only for objects of this type, whose spec sets the basic size to
  // sizeof(CountingScoreObject).
  return static_cast<CountingScoreObject*>(instance_of<Score>(self));
}

// The extra members are ended first, while the object's memory is still there;
// destroy_instance<Score> then handles the base part.
void destroy_score(PyObject* self) noexcept {
  CountingScoreObject* score = counting_score(self);
  Py_XDECREF(score->note_count);
  std::destroy_at(&score->caches);
  destroy_instance<Score>(self);
}

// The small getters read under a QuickBorrow: no Python code runs meanwhile.
template <class Borrow = SharedBorrow, class Work>
PyObject* reading(PyObject* self, Work&& work) {
  return guarded([&] {
    ScoreObject* score = instance_of<Score>(self);
    Borrow borrow(score->borrow);
    return work(score->value);
  });
}

PyObject* score_meta(PyObject* self, void*) {
  return reading(self, [](const Score& score) { return new_meta_object(score.meta); });
}

PyObject* score_note_count(PyObject* self, PyObject*) {
  // atomic_ref lets threads race on the plain field. The acquire load pairs with the acq_rel
  // exchange, so a thread that sees the pointer also sees a finished int.
  std::atomic_ref<PyObject*> kept(counting_score(self)->note_count);
  return reading<QuickBorrow>(self, [&](const Score& score) {
    if (PyObject* count = kept.load(std::memory_order_acquire)) return Py_NewRef(count);
    PyObject* made = check(PyLong_FromSize_t(score.active_notes.size()));
    PyObject* expected = nullptr;
    // Another thread may have made it meanwhile: keep the first.
    if (!kept.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      Py_DECREF(made);
      made = expected;
    }
    // The caller gets a new reference, and the field keeps its own.
    return Py_NewRef(made);
  });
}

PyObject* score_event_count(PyObject* self, PyObject*) {
  // Unlike note_count, this makes a new int on every call.
  return reading<QuickBorrow>(self, [](const Score& score) { return check(PyLong_FromSize_t(event_count(score))); });
}

template <std::optional<std::string> Meta::* Field>
PyObject* score_meta_text(PyObject* self, PyObject*) {
  // Field is a pointer to a Meta member, so one template serves title, artist, difficulty and
  // playlevel.
  return reading<QuickBorrow>(self, [](const Score& score) { return new_optional_str(score.meta.*Field); });
}

PyObject* score_events(PyObject* self, PyObject*) {
  return reading(self, [](const Score& score) {
    // The list is sized from event_count up front and filled with PyList_SET_ITEM, which steals
    // each item, so ScoreEvents must yield exactly that many events.
    PyRef list = PyRef::steal(check(PyList_New(Py_ssize_t(event_count(score)))));
    Py_ssize_t i = 0;
    for (const Event& event : ScoreEvents(score)) PyList_SET_ITEM(list.get(), i++, new_event_object(event));
    return list.release();
  });
}

constexpr Parameters<7> set_meta_parameters{
    "set_meta", {"title", "artist", "difficulty", "playlevel", "jacket", "songid", "subtitle"}, 0};

PyObject* score_set_meta(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    auto bound = bind(set_meta_parameters, args, nargs, kwnames);
    ScoreObject* score = instance_of<Score>(self);
    ExclusiveBorrow borrow(score->borrow);
    std::array<std::optional<std::string>, 7> texts;
    // Every given argument is converted before any field is written, so a bad value for one leaves
    // all metadata as it was; converting ties each failure to that argument's name.
    for (size_t i = 0; i < bound.size(); ++i) {
      if (given(bound[i])) texts[i] = converting(set_meta_parameters.names[i], [&] { return extract_str(bound[i]); });
    }
    Meta& meta = score->value.meta;
    // This must list the members in the same order as set_meta_parameters.names, since index i
    // links a name to its field.
    std::array<std::optional<std::string>*, 7> fields{&meta.title,  &meta.artist, &meta.difficulty, &meta.playlevel,
                                                      &meta.jacket, &meta.songid, &meta.subtitle};
    for (size_t i = 0; i < texts.size(); ++i) {
      // Fields whose arguments were not given keep their values; set_meta(title="A") changes only
      // the title.
      if (texts[i]) *fields[i] = std::move(texts[i]);
    }
    Py_RETURN_NONE;
  });
}

// The time queries write the caches, so they hold the score exclusively.
template <size_t N, class Work>
PyObject* timing(PyObject* self, const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames, Work&& work) {
  return guarded([&] {
    // Arguments are bound before the borrow is taken; the bar or time conversions happen inside
    // work, while the borrow is held.
    auto bound = bind(parameters, args, nargs, kwnames);
    CountingScoreObject* score = counting_score(self);
    ExclusiveBorrow borrow(score->borrow);
    return work(score->value, score->caches, bound);
  });
}

constexpr Parameters<1> get_time_parameters{"get_time", {"bar"}, 1};
constexpr Parameters<1> get_event_parameters{"get_event", {"bar"}, 1};
constexpr Parameters<2> get_time_delta_parameters{"get_time_delta", {"bar_from", "bar_to"}, 2};
constexpr Parameters<1> get_bar_by_time_parameters{"get_bar_by_time", {"time"}, 1};

PyObject* score_get_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return timing(self, get_time_parameters, args, nargs, kwnames,
                [](const Score& score, TimeCaches& caches, auto& bound) {
                  auto [bar] = bound;
                  return new_fraction_object(get_time(score, caches, extract_fraction(bar)));
                });
}

PyObject* score_get_event(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return timing(self, get_event_parameters, args, nargs, kwnames,
                [](const Score& score, TimeCaches& caches, auto& bound) {
                  auto [bar] = bound;
                  return new_event_object(get_event(score, caches, extract_fraction(bar)));
                });
}

PyObject* score_get_time_delta(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return timing(self, get_time_delta_parameters, args, nargs, kwnames,
                [](const Score& score, TimeCaches& caches, auto& bound) {
                  auto [bar_from, bar_to] = bound;
                  Fraction from = extract_fraction(bar_from);
                  Fraction to = extract_fraction(bar_to);
                  return new_fraction_object(get_time_delta(score, caches, from, to));
                });
}

PyObject* score_get_bar_by_time(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return timing(self, get_bar_by_time_parameters, args, nargs, kwnames,
                [](const Score& score, TimeCaches& caches, auto& bound) {
                  auto [time_argument] = bound;
                  // Only time goes through converting, so its failures are tied to the name
                  // "time"; bar values go to extract_fraction directly.
                  double time = converting("time", [&] { return extract_float(time_argument); });
                  return new_fraction_object(get_bar_by_time(score, caches, time));
                });
}

PyGetSetDef score_getset[] = {
    {"meta", score_meta, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef score_methods[] = {
    {"open", as_method(score_open), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "open(path)\n--\n\nOpen and parse a score file (.sus or Vorlia custom chart JSON)"},
    {"open_sus", as_method(score_open_sus), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "open_sus(path)\n--\n\nOpen and parse a .sus file"},
    {"open_json", as_method(score_open_json), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "open_json(path)\n--\n\nOpen and parse Vorlia custom chart JSON"},
    {"from_str", as_method(score_from_str), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_str(content)\n--\n\nParse from .sus string content"},
    {"from_json", as_method(score_from_json), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_json(value)\n--\n\nParse from Vorlia custom chart JSON string, dict, or file-like object"},
    {"from_dict", as_method(score_from_dict), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "from_dict(dict)\n--\n\nLoad from a Python dict"},
    {"load", as_method(score_load), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "load(value)\n--\n\nLoad from .sus string content, JSON string content, dict, or file-like object"},
    {"set_meta", as_method(score_set_meta), METH_FASTCALL | METH_KEYWORDS,
     "set_meta($self, title=None, artist=None, difficulty=None, playlevel=None, jacket=None, songid=None, "
     "subtitle=None)\n--\n\nSet metadata fields (keyword args, all optional)"},
    {"note_count", score_note_count, METH_NOARGS, "note_count($self)\n--\n\nGet the number of active notes"},
    {"event_count", score_event_count, METH_NOARGS, "event_count($self)\n--\n\nGet the number of events"},
    {"title", score_meta_text<&Meta::title>, METH_NOARGS, "title($self)\n--\n\nGet the title"},
    {"artist", score_meta_text<&Meta::artist>, METH_NOARGS, "artist($self)\n--\n\nGet the artist"},
    {"difficulty", score_meta_text<&Meta::difficulty>, METH_NOARGS, "difficulty($self)\n--\n\nGet the difficulty"},
    {"playlevel", score_meta_text<&Meta::playlevel>, METH_NOARGS, "playlevel($self)\n--\n\nGet the play level"},
    {"events", score_events, METH_NOARGS, "events($self)\n--\n\nGet all events as a list of Event objects"},
    {"get_time", as_method(score_get_time), METH_FASTCALL | METH_KEYWORDS, "get_time($self, bar)\n--\n\n"},
    {"get_event", as_method(score_get_event), METH_FASTCALL | METH_KEYWORDS, "get_event($self, bar)\n--\n\n"},
    {"get_time_delta", as_method(score_get_time_delta), METH_FASTCALL | METH_KEYWORDS,
     "get_time_delta($self, bar_from, bar_to)\n--\n\n"},
    {"get_bar_by_time", as_method(score_get_bar_by_time), METH_FASTCALL | METH_KEYWORDS,
     "get_bar_by_time($self, time)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyObject* score_repr_slot(PyObject* self) {
  // The repr reads under the default SharedBorrow.
  return reading(self, [](const Score& score) { return score_repr("Score", &score); });
}

PyType_Slot score_slots[] = {
    {Py_tp_doc, const_cast<char*>("Python wrapper for Score")},
    {Py_tp_repr, reinterpret_cast<void*>(score_repr_slot)},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_score)},
    {Py_tp_getset, score_getset},
    {Py_tp_methods, score_methods},
    {0, nullptr},
};

// Passing sizeof(CountingScoreObject) makes the allocation big enough for note_count and caches
// beyond the base instance.
PyType_Spec score_spec = instance_spec<Score>("builtins.Score", score_slots, Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                              sizeof(CountingScoreObject));
ProcessType score_process_type(&score_spec);

}  // namespace

PyTypeObject* score_type() noexcept { return score_process_type.get(); }

PyObject* new_score_object(Score value) {
  // new_instance allocates the object and moves the Score in; the caches must then be built before
  // any time query runs.
  PyObject* object = new_instance(require(score_type()), std::move(value));
  std::construct_at(&counting_score(object)->caches);
  return object;
}

// Gives other code a Score object's caches; the reference is good only while that object lives,
// and timing reaches them under an exclusive borrow.
TimeCaches& score_caches(PyObject* score_object) noexcept { return counting_score(score_object)->caches; }

}  // namespace vorlia::python
