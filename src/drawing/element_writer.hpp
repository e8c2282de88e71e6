#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "drawing/number_text.hpp"

namespace vorlia {

/// Gathers the short pieces of an element on the stack and hands them to the
/// output in few appends: each append is a call into the string's library
/// code, which costs more than the copying. Fills up by itself; the last
/// pieces reach the output with flush(), or at the latest when the writer goes
/// out of scope. Nothing else may append to the output while pieces are
/// gathered.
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

  /// Decimal integer.
  ElementWriter& whole(int64_t value) {
    if (kCapacity - used_ < kNumberRoom) flush();
    if (used_ == 0) make_room();
    used_ = static_cast<size_t>(std::to_chars(buffer_ + used_, buffer_ + kCapacity, value).ptr - buffer_);
    return *this;
  }

  /// Integer text of a coordinate.
  ElementWriter& integer(double value) { return whole(round_even(value)); }

  /// Integer text of a width or height: never below 0.
  ElementWriter& size(double value) {
    const int64_t rounded = round_even(value);
    return whole(rounded < 0 ? 0 : rounded);
  }

  /// The output itself, for text of any length; the gathered pieces go first.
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
  static constexpr size_t kNumberRoom = 24;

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
