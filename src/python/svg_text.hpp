#pragma once

#include <Python.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/render_svg.hpp"
#include "python/py_ref.hpp"
#include "text/utf8.hpp"

namespace vorlia::python {

// Makes the str of a document as it is drawn. Each text is decoded while it
// is still in cache, into a str made at the first text's width (the style
// sheet, which sets the width of a real document) and at the expected length,
// then cut to the real one. A text that is wider than the str, or that would
// pass its end, is kept instead, with every text after it, and finish()
// makes the str anew.
//
// take() may run detached: it attaches only to make the str, which no other
// thread can see until finish() returns it.
class SvgText final : public DocumentSink {
 public:
  SvgText() = default;
  SvgText(const SvgText&) = delete;
  SvgText& operator=(const SvgText&) = delete;

  void expect(uint64_t bytes) override { expected_ = bytes; }
  void take(std::string_view text) override;
  // The document's str; attached. Raises an internal fault when a text was
  // not UTF-8.
  PyObject* finish();

 private:
  void make_str(char32_t widest, size_t bytes);
  void decode_into_str(std::string_view text);

  uint64_t expected_ = 0;
  bool valid_ = true;
  Utf8Extent whole_;  // every text taken
  PyRef str_;
  int kind_ = 0;
  void* data_ = nullptr;
  char32_t limit_ = 0;  // the widest character the str holds
  size_t capacity_ = 0;
  size_t written_ = 0;  // characters decoded into the str
  std::vector<std::string> kept_;
};

}  // namespace vorlia::python
