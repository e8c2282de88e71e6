/*
 * Builds the short reprs for Score, Meta and Event through a PyUnicodeWriter wrapper that throws
 * PythonError on any failed step, so each repr is a chain of appends ending in finish. Strings and
 * floats go through Python's own repr, so their quoting, escaping and digits match what Python
 * prints. Optional fields appear only when set.
 */
#include "python/repr_text.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "python/convert.hpp"
#include "python/errors.hpp"
#include "python/py_ref.hpp"
#include "score/score_events.hpp"
#include "text/append_number.hpp"

namespace vorlia::python {

namespace {

// A PyUnicodeWriter owned until finished.
class ReprWriter {
 public:
  // The size hint of 0 lets the writer grow as needed; a failed create throws with the Python
  // error left set.
  ReprWriter() : writer_(PyUnicodeWriter_Create(0)) {
    if (writer_ == nullptr) throw PythonError();
  }
  ReprWriter(const ReprWriter&) = delete;
  ReprWriter& operator=(const ReprWriter&) = delete;
  // Only a writer that was never finished is discarded here, because finish nulls writer_ before
  // handing it over.
  ~ReprWriter() {
    if (writer_ != nullptr) PyUnicodeWriter_Discard(writer_);
  }

  ReprWriter& text(std::string_view text) {
    if (PyUnicodeWriter_WriteUTF8(writer_, text.data(), Py_ssize_t(text.size())) < 0) throw PythonError();
    return *this;
  }
  // A string as Python writes its repr: quoted and escaped.
  ReprWriter& quoted(std::string_view value) {
    PyRef object = PyRef::steal(check(new_str(value)));
    if (PyUnicodeWriter_WriteRepr(writer_, object.get()) < 0) throw PythonError();
    return *this;
  }
  // Written as Python's float repr, so 1.5 gives "1.5" and 2.0 gives "2.0", not "2".
  ReprWriter& number(double value) {
    PyRef object = PyRef::steal(check(PyFloat_FromDouble(value)));
    if (PyUnicodeWriter_WriteRepr(writer_, object.get()) < 0) throw PythonError();
    return *this;
  }
  ReprWriter& count(size_t value) {
    std::string digits;
    append_unsigned(digits, value);
    return text(digits);
  }
  // Exchanging to null first passes the writer to PyUnicodeWriter_Finish, which consumes it, so
  // the destructor will not touch it again.
  PyObject* finish() { return check(PyUnicodeWriter_Finish(std::exchange(writer_, nullptr))); }

 private:
  PyUnicodeWriter* writer_;
};

void optional_field(ReprWriter& out, std::string_view name, const std::optional<std::string>& value) {
  if (value) out.text(" ").text(name).text("=").quoted(*value);
}

}  // namespace

PyObject* score_repr(const char* kind, const Score* score) {
  ReprWriter out;
  out.text("<").text(kind);
  // A null score gives, for kind "Score", the text "<Score without a score>".
  if (score == nullptr) return out.text(" without a score>").finish();
  if (score->meta.title) out.text(" ").quoted(*score->meta.title);
  // A score titled X with 3 active notes and 5 events reads "<Score 'X' notes=3 events=5>";
  // without a title the quoted part is left out.
  return out.text(" notes=")
      .count(score->active_notes.size())
      .text(" events=")
      .count(event_count(*score))
      .text(">")
      .finish();
}

PyObject* meta_repr(const Meta& meta) {
  ReprWriter out;
  out.text("<Meta");
  optional_field(out, "title", meta.title);
  optional_field(out, "artist", meta.artist);
  optional_field(out, "difficulty", meta.difficulty);
  optional_field(out, "playlevel", meta.playlevel);
  return out.text(">").finish();
}

PyObject* event_repr(const Event& event) {
  ReprWriter out;
  out.text("<Event bar=").text(format_fraction(event.bar));
  if (event.bpm) out.text(" bpm=").text(format_fraction(*event.bpm));
  const EventDetail& detail = detail_of(event);
  if (detail.bar_length) out.text(" bar_length=").text(format_fraction(*detail.bar_length));
  if (detail.sentence_length) {
    std::string digits;
    // sentence_length is an integer written with append_int, so it never gains the ".0" that
    // number would add.
    append_int(digits, *detail.sentence_length);
    out.text(" sentence_length=").text(digits);
  }
  if (detail.speed) out.text(" speed=").number(*detail.speed);
  if (detail.section) out.text(" section=").quoted(*detail.section);
  if (detail.text) out.text(" text=").quoted(*detail.text);
  return out.text(">").finish();
}

}  // namespace vorlia::python
