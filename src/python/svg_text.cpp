/*
 * Builds a Python str from the UTF-8 texts of a drawn document as they arrive. take() measures
 * each text, makes a str on the first one, sized at the expected length plus an eighth and at that
 * text's width class, and decodes straight into it while texts fit. From the first text that does
 * not fit on, every text is kept as a string instead. finish() either cuts the str to the
 * characters written, or makes a new str at the whole document's length and width, copies the
 * decoded prefix and decodes the kept texts after it.
 */
#include "python/svg_text.hpp"

#include <algorithm>

#include "python/errors.hpp"

namespace vorlia::python {

namespace {

// The widest character of the narrowest str that holds `widest`.
char32_t str_limit(char32_t widest) noexcept {
  // Each bound is the largest character of a str kind: a widest of 0xE9 gives 0xFF and a one-byte
  // str, 0x20AC gives 0xFFFF and a two-byte str.
  if (widest <= 0x7F) return 0x7F;
  if (widest <= 0xFF) return 0xFF;
  if (widest <= 0xFFFF) return 0xFFFF;
  return 0x10FFFF;
}

// Any kind other than one or two bytes is read as four-byte units.
template <class Decode>
auto with_unit(int kind, void* data, Decode&& decode) {
  switch (kind) {
    case PyUnicode_1BYTE_KIND:
      return decode(static_cast<Py_UCS1*>(data));
    case PyUnicode_2BYTE_KIND:
      return decode(static_cast<Py_UCS2*>(data));
    default:
      return decode(static_cast<Py_UCS4*>(data));
  }
}

}  // namespace

void SvgText::take(std::string_view text) {
  if (!valid_) return;
  Utf8Extent part;
  if (!add_utf8_extent(part, text)) {
    valid_ = false;
    return;
  }
  whole_.characters += part.characters;
  whole_.widest = std::max(whole_.widest, part.widest);
  // If making the str fails, this text lands in kept_, so no later text tries again.
  if (!str_ && kept_.empty()) make_str(part.widest, text.size());
  // written_ only grows while it stays within capacity_, so the subtraction cannot wrap.
  if (str_ && kept_.empty() && part.widest <= limit_ && part.characters <= capacity_ - written_) {
    decode_into_str(text);
    written_ += part.characters;
    return;
  }
  kept_.emplace_back(text);
}

void SvgText::make_str(char32_t widest, size_t bytes) {
  // A character takes a byte at least; the margin spares a real document
  // that runs past its estimate the second decoding.
  const uint64_t expected = expected_ + expected_ / 8;
  // For example, 800 expected bytes give 900 characters; a first text longer than that raises the
  // capacity to its byte count, which bounds its characters.
  const uint64_t capacity = std::max<uint64_t>(expected, bytes);
  if (capacity > uint64_t(PY_SSIZE_T_MAX)) return;
  const PyGILState_STATE state = PyGILState_Ensure();
  PyObject* made = PyUnicode_New(Py_ssize_t(capacity), Py_UCS4(str_limit(widest)));
  // Without it, the texts are kept and finish() makes the str or raises.
  if (made == nullptr) PyErr_Clear();
  PyGILState_Release(state);
  if (made == nullptr) return;
  str_ = PyRef::steal(made);
  kind_ = PyUnicode_KIND(made);
  data_ = PyUnicode_DATA(made);
  limit_ = str_limit(widest);
  capacity_ = size_t(capacity);
}

void SvgText::decode_into_str(std::string_view text) {
  with_unit(kind_, data_, [&](auto* units) { return decode_utf8(text, units + written_) != nullptr; });
}

PyObject* SvgText::finish() {
  if (!valid_) {
    set_internal_fault("the SVG document is not UTF-8");
    throw PythonError();
  }
  if (str_ && kept_.empty()) {
    PyObject* text = str_.release();
    // On failure the object goes back into str_, so it is still released with the sink.
    if (PyUnicode_Resize(&text, Py_ssize_t(written_)) < 0) {
      str_ = PyRef::steal(text);
      throw PythonError();
    }
    return text;
  }
  if (whole_.characters > size_t(PY_SSIZE_T_MAX)) raise(PyExc_OverflowError, "the SVG document is too large for a str");
  PyRef text = PyRef::steal(check(PyUnicode_New(Py_ssize_t(whole_.characters), Py_UCS4(whole_.widest))));
  // Characters already decoded are copied rather than decoded again; kept texts follow them from
  // written_.
  if (str_ && PyUnicode_CopyCharacters(text.get(), 0, str_.get(), 0, Py_ssize_t(written_)) < 0) throw PythonError();
  str_ = PyRef();
  with_unit(PyUnicode_KIND(text.get()), PyUnicode_DATA(text.get()), [&](auto* units) {
    auto* out = units + written_;
    for (std::string& kept : kept_) {
      out = decode_utf8(kept, out);
      // Each kept text's memory is freed once decoded, so the copies do not all live beside the
      // new str.
      std::string().swap(kept);
    }
    return out != nullptr;
  });
  return text.release();
}

}  // namespace vorlia::python
