/*
 * Implements Score's static chart readers. The path readers share open_with: it converts the path,
 * runs the opener detached from the interpreter, and raises with the path on failure. JSON input,
 * whether text, dict or another source, goes through score_from_json_text, and .sus text goes to
 * read_sus. load picks among these by looking at its argument.
 */
#include "python/score_readers.hpp"

#include "chart/open_chart.hpp"
#include "python/arguments.hpp"
#include "python/convert.hpp"
#include "python/detached.hpp"
#include "python/values.hpp"
#include "score/read_sus.hpp"

namespace vorlia::python {

namespace {

using ChartOpener = std::expected<Score, ChartError> (*)(const std::string&);

// ChartOpener lets open, open_sus and open_json share argument binding, detaching and error
// handling; only the opener, the entry point and the name differ.
PyObject* open_with(const char* function, ChartOpener opener, EntryPoint entry, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames) {
  return guarded([&] {
    const Parameters<1> parameters{function, {"path"}, 1};
    auto [path_arg] = bind(parameters, args, nargs, kwnames);
    // The path becomes a std::string before detaching, so the opener reads no Python object while
    // other threads run.
    std::string path = converting("path", [&] { return extract_str(path_arg); });
    auto score = detached([&] { return opener(path); });
    // The path goes to raise_core_error along with the error and the entry point.
    if (!score) raise_core_error(entry, score.error(), path);
    return new_score_object(std::move(*score));
  });
}

PyObject* score_from_json_text(std::string_view text) {
  auto score = detached([&] { return chart_from_json(text); });
  if (!score) raise_core_error(EntryPoint::score_json, score.error());
  return new_score_object(std::move(*score));
}

PyObject* from_json_value(const char* function, const char* parameter, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return guarded([&] {
    const Parameters<1> parameters{function, {parameter}, 1};
    auto [value] = bind(parameters, args, nargs, kwnames);
    // The held source is a temporary that lives to the end of this full expression, so its view
    // stays valid through the whole parse.
    return score_from_json_text(hold_json_source(value, parameter).view());
  });
}

}  // namespace

PyObject* score_open(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_with("open", open_chart, EntryPoint::open_score, args, nargs, kwnames);
}

PyObject* score_open_sus(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_with("open_sus", open_sus_chart, EntryPoint::open_sus_score, args, nargs, kwnames);
}

PyObject* score_open_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_with("open_json", open_json_chart, EntryPoint::open_json_score, args, nargs, kwnames);
}

PyObject* score_from_str(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Parameters<1> parameters{"from_str", {"content"}, 1};
    auto [content_arg] = bind(parameters, args, nargs, kwnames);
    HeldText content = converting("content", [&] { return hold_str(content_arg); });
    // read_sus yields a Score, not an expected, so this path has no raise_core_error step.
    return new_score_object(detached([&] { return read_sus(content.view()); }));
  });
}

PyObject* score_from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return from_json_value("from_json", "value", args, nargs, kwnames);
}

PyObject* score_from_dict(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return from_json_value("from_dict", "dict", args, nargs, kwnames);
}

PyObject* score_load(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Parameters<1> parameters{"load", {"value"}, 1};
    auto [value] = bind(parameters, args, nargs, kwnames);
    // A dict goes straight to the JSON reader and is never sniffed. Other values are held as text
    // and checked with looks_like_json, and anything that does not look like JSON is read as .sus.
    if (is_dict(value)) return score_from_json_text(hold_json_source(value, "value").view());
    HeldText text = hold_text(value, "value");
    if (looks_like_json(text.view())) return score_from_json_text(text.view());
    return new_score_object(detached([&] { return read_sus(text.view()); }));
  });
}

}  // namespace vorlia::python
