#include "python/str_memory.hpp"

#include <algorithm>

namespace vorlia::python {

namespace {

#ifdef Py_GIL_DISABLED
// Smaller blocks are reused from the allocator's pages without a purge in
// between; larger ones would hold too much while a small chart is drawn.
constexpr size_t kMinHeldBytes = size_t(1) << 20;
constexpr size_t kMaxHeldBytes = size_t(64) << 20;
thread_local size_t last_str_bytes = 0;
#endif

}  // namespace

StrMemory::StrMemory() {
#ifdef Py_GIL_DISABLED
  if (last_str_bytes >= kMinHeldBytes) block_ = PyObject_Malloc(std::min(last_str_bytes, kMaxHeldBytes));
#endif
}

void StrMemory::release() noexcept {
  if (block_ != nullptr) PyObject_Free(block_);
  block_ = nullptr;
}

void StrMemory::remember([[maybe_unused]] size_t str_bytes) noexcept {
#ifdef Py_GIL_DISABLED
  last_str_bytes = str_bytes;
#endif
}

}  // namespace vorlia::python
