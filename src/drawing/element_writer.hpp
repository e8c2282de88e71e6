#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "text/append_number.hpp"

namespace vorlia {

// Gathers the short pieces of an element on the stack and hands them to the
// output in few appends: each append is a call into the string's library
// code, which costs more than the copying. Fills up by itself; the last
// pieces reach the output with flush(), or at the latest when the writer goes
// out of scope. Nothing else may append to the output while pieces are
// gathered.
class ElementWriter {
 public:
  explicit ElementWriter(std::string& out) noexcept : out_(out) {}
  ElementWriter(const ElementWriter&) = delete;
  ElementWriter& operator=(const ElementWriter&) = delete;
  // Cannot throw: gathering starts only once the output has room for a full
  // buffer (make_room), so this append never allocates. The test spares the
  // library call after the usual flush().
  ~ElementWriter() {
    if (used_ != 0) out_.append(buffer_, used_);
  }

  ElementWriter& text(std::string_view piece) {
    if (piece.size() > kCapacity - used_) {
      flush();
      if (piece.size() > kCapacity) {
        out_.append(piece);
        return *this;
      }
    }
    if (used_ == 0) make_room();
    std::memcpy(buffer_ + used_, piece.data(), piece.size());
    used_ += piece.size();
    return *this;
  }

  ElementWriter& character(char c) {
    if (used_ == kCapacity) flush();
    if (used_ == 0) make_room();
    buffer_[used_++] = c;
    return *this;
  }

  // Decimal integer.
  ElementWriter& whole(int64_t value) {
    if (kCapacity - used_ < kNumberRoom) flush();
    if (used_ == 0) make_room();
    used_ = static_cast<size_t>(write_decimal(buffer_ + used_, value) - buffer_);
    return *this;
  }

  // Integer text of a coordinate.
  ElementWriter& integer(double value) { return whole(round_even(value)); }

  // Integer text of a width or height: never below 0.
  ElementWriter& size(double value) {
    const int64_t rounded = round_even(value);
    return whole(rounded < 0 ? 0 : rounded);
  }

  // An element in the manner of an XML writer: start("rect") gives "<rect",
  // each attribute " name=\"value\"", then end_empty() "/>" or end_start()
  // ">" and, after the content, close("rect") "</rect>". Names and plain
  // values are written as given: they are the drawing's own and need no
  // escaping. Names are short; an attribute takes one room check.
  ElementWriter& start(std::string_view name) {
    check_name(name);
    room(name.size() + 1);
    put('<');
    return put(name);
  }
  ElementWriter& end_start() { return character('>'); }
  ElementWriter& end_empty() { return text("/>"); }
  ElementWriter& close(std::string_view name) {
    check_name(name);
    room(name.size() + 3);
    put("</");
    put(name);
    return put('>');
  }

  // ` name="`: the value is written next, in pieces, up to close_attribute().
  ElementWriter& open_attribute(std::string_view name) {
    check_name(name);
    room(name.size() + 3);
    return put_attribute_name(name);
  }
  ElementWriter& close_attribute() { return character('"'); }

  ElementWriter& attribute(std::string_view name, std::string_view value) {
    check_name(name);
    if (name.size() + value.size() + 4 > kCapacity) return open_attribute(name).text(value).close_attribute();
    room(name.size() + value.size() + 4);
    put_attribute_name(name).put(value);
    return put('"');
  }
  // A value from outside the drawing: escaped as XML requires.
  ElementWriter& escaped_attribute(std::string_view name, std::string_view value) {
    open_attribute(name);
    append_escaped_xml(direct(), value);
    return close_attribute();
  }
  ElementWriter& whole_attribute(std::string_view name, int64_t value) {
    check_name(name);
    room(name.size() + 4 + kNumberRoom);
    put_attribute_name(name);
    char* digits_end = write_decimal(buffer_ + used_, value);
    *digits_end = '"';
    used_ = static_cast<size_t>(digits_end + 1 - buffer_);
    return *this;
  }
  // Integer text of a coordinate.
  ElementWriter& integer_attribute(std::string_view name, double value) {
    return whole_attribute(name, round_even(value));
  }
  // Integer text of a width or height: never below 0.
  ElementWriter& size_attribute(std::string_view name, double value) {
    const int64_t rounded = round_even(value);
    return whole_attribute(name, rounded < 0 ? 0 : rounded);
  }
  ElementWriter& float_attribute(std::string_view name, double value) {
    return open_attribute(name).float_text(value).close_attribute();
  }
  ElementWriter& float_size_attribute(std::string_view name, double value) {
    return open_attribute(name).float_size(value).close_attribute();
  }

  // Character data from outside the drawing: escaped as XML requires.
  ElementWriter& escaped_text(std::string_view text) {
    append_escaped_xml(direct(), text);
    return *this;
  }

  // The shortest text that reads back to the value (up to 309 digits).
  ElementWriter& float_text(double value) {
    append_float_text(direct(), value);
    return *this;
  }
  // A float width or height: never below 0.
  ElementWriter& float_size(double value) { return float_text(value > 0.0 ? value : 0.0); }

  // The output itself, for text of any length; the gathered pieces go first.
  std::string& direct() {
    flush();
    return out_;
  }

  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kCapacity = 256;
  // A decimal number and the quote after it.
  static constexpr size_t kNumberRoom = kDecimalRoom + 1;
  // Names are the drawing's own short words; the bound keeps a name, its
  // punctuation and a number within the buffer.
  static constexpr size_t kMaxName = 64;
  static_assert(kMaxName + 4 + kNumberRoom <= kCapacity);

  // Free for a literal name once inlined.
  static void check_name(std::string_view name) {
    if (name.size() > kMaxName) [[unlikely]]
      throw std::length_error("element or attribute name too long");
  }

  // Room for `bytes` (at most kCapacity) in the buffer, for the unchecked
  // puts that follow.
  void room(size_t bytes) {
    if (bytes > kCapacity - used_) flush();
    if (used_ == 0) make_room();
  }
  ElementWriter& put(char c) noexcept {
    buffer_[used_++] = c;
    return *this;
  }
  ElementWriter& put(std::string_view piece) noexcept {
    std::memcpy(buffer_ + used_, piece.data(), piece.size());
    used_ += piece.size();
    return *this;
  }
  ElementWriter& put_attribute_name(std::string_view name) noexcept {
    put(' ').put(name);
    return put("=\"");
  }

  // Room for a full buffer, taken whenever gathering starts.
  void make_room() {
    if (out_.capacity() - out_.size() < kCapacity) [[unlikely]]
      grow();
  }
  // Out of line, so that the check above is all the pieces' code carries.
  // Doubling at least, like the string's own growth, so that appends stay
  // amortised constant.
  [[gnu::cold, gnu::noinline]] void grow() { out_.reserve(std::max(out_.size() + kCapacity, 2 * out_.capacity())); }

  std::string& out_;
  char buffer_[kCapacity];
  size_t used_ = 0;
};

}  // namespace vorlia
