#pragma once

#include <Python.h>

#include <cstddef>

namespace vorlia::python {

// The memory a drawing's str will land in, kept warm while it is drawn.
//
// On the free-threaded build the interpreter's allocator gives the pages of
// a freed block of a few megabytes back to the kernel about 10 ms after it
// is freed. Drawing a large chart takes longer than that, so its str would
// be made in fresh pages and fault each one in, which is slow here and
// serialises threads in the kernel. The block of the str that the caller
// let go just before the call is still warm when the call starts, so the
// call takes a block of that size at once (the size of the last str the
// thread made), holds it while it draws, and frees it just before making
// the new str, which takes its place. On the other builds it does nothing.
// Made, released and destroyed with the thread attached.
class StrMemory {
 public:
  StrMemory();
  StrMemory(const StrMemory&) = delete;
  StrMemory& operator=(const StrMemory&) = delete;
  ~StrMemory() { release(); }

  // Frees the block: the str is made next.
  void release() noexcept;
  // The size of the str made, for the thread's next call.
  static void remember(size_t str_bytes) noexcept;

 private:
  void* block_ = nullptr;
};

}  // namespace vorlia::python
