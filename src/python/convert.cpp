/*
 * Converts Python objects to C++ values and back: strings, integers, floats, Fractions, text from
 * file-like objects or dicts, and lists. Each failure leaves a Python exception set and throws
 * PythonError. The hold_ functions return HeldText, which reads a str's UTF-8 buffer in place
 * while keeping the str alive. The extract_ functions copy that text into a std::string. The list
 * conversions share extract_list, which iterates any sequence that is not a str and converts each
 * item.
 */
#include "python/convert.hpp"

#include <cmath>
#include <optional>

#include "python/instance.hpp"
#include "python/py_ref.hpp"
#include "python/types.hpp"

namespace vorlia::python {

namespace {

std::optional<std::string_view> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  // The buffer is kept inside the str object; a str with no UTF-8 form, such as one holding a lone
  // surrogate, gives null with an exception set.
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return std::nullopt;
  return std::string_view(data, size_t(size));
}

[[noreturn]] void refuse_str_as_list() { raise(PyExc_TypeError, "a string cannot be taken as a list"); }

template <class Element, class Convert>
std::vector<Element> extract_list(PyObject* object, Convert&& convert) {
  // A str is itself a sequence, so without this "abc" would become ['a', 'b', 'c'].
  if (PyUnicode_Check(object)) refuse_str_as_list();
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "'%T' object cannot be converted to 'Sequence'", object);
    throw PythonError();
  }
  std::vector<Element> result;
  Py_ssize_t length = PySequence_Size(object);
  // The length only sizes the reservation; a failed len() is cleared and iteration alone decides
  // the count.
  if (length >= 0) {
    result.reserve(size_t(length));
  } else {
    PyErr_Clear();
  }
  PyRef iterator = PyRef::steal(check(PyObject_GetIter(object)));
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) result.push_back(convert(item.get()));
  // PyIter_Next returns null both at the end and on error; only a set exception tells them apart.
  if (PyErr_Occurred()) throw PythonError();
  return result;
}

Fraction fraction_from_text(PyObject* text) {
  if (auto utf8 = utf8_of(text)) {
    if (auto value = parse_fraction(*utf8)) return *value;
  }
  // Whatever utf8_of left set is cleared so one uniform TypeError is raised for both unencodable
  // and unparsable text.
  PyErr_Clear();
  raise(PyExc_TypeError, "expected a Fraction-compatible value");
}

}  // namespace

HeldText hold_str(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "'%T' object cannot be converted to 'str'", object);
    throw PythonError();
  }
  auto text = utf8_of(object);
  if (!text) throw PythonError();
  // The view points into the str's UTF-8 buffer and stays valid while the held reference keeps the
  // str alive.
  return HeldText(PyRef::borrow(object), *text);
}

std::string extract_str(PyObject* object) { return std::string(hold_str(object).view()); }

int64_t extract_int(PyObject* object) {
  // PyNumber_Index takes int and __index__ objects and refuses float; values outside the 64-bit
  // range fail in PyLong_AsInt64 with OverflowError.
  PyRef index = PyRef::steal(check(PyNumber_Index(object)));
  int64_t value = 0;
  if (PyLong_AsInt64(index.get(), &value) < 0) throw PythonError();
  return value;
}

double extract_float(PyObject* object) {
  // Exact floats are read directly; anything else goes through PyFloat_AsDouble's __float__ and
  // __index__ protocols.
  if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
  double value = PyFloat_AsDouble(object);
  // -1.0 is a valid result, so it signals failure only when an exception is set.
  if (value == -1.0 && PyErr_Occurred()) throw PythonError();
  return value;
}

HeldText hold_text(PyObject* object, const char* parameter) {
  // A str without a UTF-8 form (a lone surrogate) is refused as from_str
  // refuses it, not taken for something other than a str.
  if (PyUnicode_Check(object)) return converting(parameter, [&] { return hold_str(object); });
  PyObject* method = nullptr;
  // A missing attribute yields null without an exception, while other lookup errors propagate;
  // read() is preferred over readlines().
  if (PyObject_GetOptionalAttrString(object, "read", &method) < 0) throw PythonError();
  if (method != nullptr) {
    PyRef read = PyRef::steal(method);
    // The result must itself be a str, so bytes from a binary file are refused by hold_str.
    PyRef result = PyRef::steal(check(PyObject_CallNoArgs(read.get())));
    return hold_str(result.get());
  }
  if (PyObject_GetOptionalAttrString(object, "readlines", &method) < 0) throw PythonError();
  if (method != nullptr) {
    PyRef readlines = PyRef::steal(method);
    PyRef result = PyRef::steal(check(PyObject_CallNoArgs(readlines.get())));
    std::string text;
    // Lines are joined as returned, with no separator added.
    for (const std::string& line : extract_str_list(result.get())) text += line;
    return HeldText(std::move(text));
  }
  raise(PyExc_TypeError, "expected a string or a file-like object");
}

std::string extract_text(PyObject* object, const char* parameter) {
  return std::string(hold_text(object, parameter).view());
}

Fraction extract_fraction(PyObject* object) {
  // Only the exact type takes this path; the shared borrow makes the copy fail at once while a
  // writer holds the instance.
  if (Py_IS_TYPE(object, fraction_type())) {
    Instance<Fraction>* fraction = instance_of<Fraction>(object);
    SharedBorrow borrow(fraction->borrow);
    return fraction->value;
  }
  // Exact str and float objects skip the protocols that cannot apply to them.
  if (PyFloat_CheckExact(object)) return fraction_from_double(PyFloat_AS_DOUBLE(object));
  if (PyUnicode_CheckExact(object)) return fraction_from_text(object);
  // Ints and __index__ objects become exact integer fractions; one outside the 64-bit range fails
  // PyLong_AsInt64, and that error is cleared so the float path can try, turning 2**70 into the
  // fraction of the double 2**70.
  if (PyRef index = PyRef::steal(PyNumber_Index(object))) {
    int64_t value = 0;
    if (PyLong_AsInt64(index.get(), &value) == 0) return fraction_from_int(value);
  }
  PyErr_Clear();
  double real = PyFloat_CheckExact(object) ? PyFloat_AS_DOUBLE(object) : PyFloat_AsDouble(object);
  // A result of -1.0 with no exception set is a genuine value.
  if (!(real == -1.0 && PyErr_Occurred())) return fraction_from_double(real);
  PyErr_Clear();
  // str subclasses skipped the exact check above, so they are parsed as text only after the number
  // protocols fail.
  if (PyUnicode_Check(object)) return fraction_from_text(object);
  raise(PyExc_TypeError, "expected a Fraction-compatible value");
}

namespace {

HeldText hold_dict_as_json(PyObject* object) {
  // The json module is imported on each call, and errors from dumps, such as unserializable
  // values, propagate as PythonError.
  PyRef json = PyRef::steal(check(PyImport_ImportModule("json")));
  PyRef text = PyRef::steal(check(PyObject_CallMethod(json.get(), "dumps", "O", object)));
  return hold_str(text.get());
}

}  // namespace

std::string dict_to_json_text(PyObject* object) { return std::string(hold_dict_as_json(object).view()); }

HeldText hold_json_source(PyObject* object, const char* parameter) {
  // Only dict and its subclasses go through json; every other object is read as text or a
  // file-like object.
  return is_dict(object) ? hold_dict_as_json(object) : hold_text(object, parameter);
}

std::string extract_json_source(PyObject* object, const char* parameter) {
  return std::string(hold_json_source(object, parameter).view());
}

std::vector<std::string> extract_str_list(PyObject* object) { return extract_list<std::string>(object, extract_str); }

std::vector<double> extract_float_list(PyObject* object) { return extract_list<double>(object, extract_float); }

std::vector<double> extract_float_list(PyObject* object, size_t& element) {
  // SIZE_MAX remains when the failure comes before any element, such as when the object is not a
  // sequence; otherwise element holds the index of the item whose conversion threw, since it is
  // set before each conversion.
  element = SIZE_MAX;
  size_t next = 0;
  return extract_list<double>(object, [&](PyObject* item) {
    element = next++;
    return extract_float(item);
  });
}

PyObject* new_str(std::string_view text) {
  return check(PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size())));
}

PyObject* new_optional_str(const std::optional<std::string>& text) {
  // Py_RETURN_NONE returns a new reference to None, matching the new reference new_str returns.
  if (!text) Py_RETURN_NONE;
  return new_str(*text);
}

}  // namespace vorlia::python
