#pragma once

#include <cstddef>

namespace vorlia {

// Memory for a page's pixels, or anything of that size, mapped on its own
// in huge pages where the kernel has them rather than taken from the heap: a
// page of tens of megabytes would otherwise fault in 4 KiB at a time, which
// costs more than drawing much of it. Released with the object.
class PageMemory {
 public:
  PageMemory() = default;
  PageMemory(PageMemory&& other) noexcept;
  PageMemory& operator=(PageMemory&& other) noexcept;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;
  ~PageMemory();

  unsigned char* get() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  explicit operator bool() const noexcept { return data_ != nullptr; }

  // `bytes` of memory (or more), all zero; an empty object when there is
  // not that much.
  static PageMemory zeroed(size_t bytes);
  // The same with every byte 0xFF: opaque white in ARGB32.
  static PageMemory white(size_t bytes);

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vorlia
