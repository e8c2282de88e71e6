#pragma once

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fraction/fraction.hpp"
#include "python/errors.hpp"
#include "python/py_ref.hpp"

namespace vorlia::python {

// Text read in place: the UTF-8 form a str object keeps (the object held
// alive here), or text put together when there was no single str to borrow.
class HeldText {
 public:
  HeldText(PyRef owner, std::string_view view) noexcept : owner_(std::move(owner)), view_(view) {}
  explicit HeldText(std::string text) noexcept : text_(std::move(text)), view_(text_) {}
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;
  HeldText(HeldText&& other) noexcept
      : owner_(std::move(other.owner_)), text_(std::move(other.text_)), view_(owner_ ? other.view_ : text_) {}
  HeldText& operator=(HeldText&&) = delete;

  std::string_view view() const noexcept { return view_; }

 private:
  PyRef owner_;
  std::string text_;
  std::string_view view_;
};

// As extract_str, extract_text and extract_json_source, without copying the text.
HeldText hold_str(PyObject* object);
HeldText hold_text(PyObject* object, const char* parameter);
HeldText hold_json_source(PyObject* object, const char* parameter);

std::string extract_str(PyObject* object);
int64_t extract_int(PyObject* object);
double extract_float(PyObject* object);
// A str, or the text that read() or readlines() of a file-like object gives.
// `parameter` is named in the note of a str that has no UTF-8 form.
std::string extract_text(PyObject* object, const char* parameter);
Fraction extract_fraction(PyObject* object);
std::string dict_to_json_text(PyObject* object);
std::vector<std::string> extract_str_list(PyObject* object);
std::vector<double> extract_float_list(PyObject* object);
// As above; `element` names the element being converted, SIZE_MAX before the first.
std::vector<double> extract_float_list(PyObject* object, size_t& element);

// An instance of dict or of a subclass; other mappings are not dictionaries here.
inline bool is_dict(PyObject* object) noexcept { return PyDict_Check(object); }

// Text from a dictionary (through json.dumps) or from extract_text.
std::string extract_json_source(PyObject* object, const char* parameter);

// Runs one parameter's conversion; a failure gains the note naming the parameter.
template <class Convert>
auto converting(const char* parameter, Convert&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const PythonError&) {
    add_parameter_note(parameter);
    throw;
  }
}

PyObject* new_str(std::string_view text);
PyObject* new_optional_str(const std::optional<std::string>& text);

}  // namespace vorlia::python
