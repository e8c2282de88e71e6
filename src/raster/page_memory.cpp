#include "raster/page_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace vorlia {

namespace {

// Transparent huge pages are 2 MiB on x86-64 and arm64.
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
  PageMemory old(std::move(*this));
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

PageMemory::~PageMemory() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

PageMemory PageMemory::zeroed(size_t bytes) {
  PageMemory memory;
  if (bytes == 0 || bytes > SIZE_MAX / 2) return memory;
  // Whole huge pages, starting on one, so that the kernel can back all of it
  // with them when it has them (small pages otherwise): a mapping one huge
  // page longer, trimmed at both ends.
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return memory;
  auto* start = static_cast<unsigned char*>(mapped);
  const size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + length, kHugePage - head);
  memory.data_ = start + head;
  memory.size_ = length;
  ::madvise(memory.data_, length, MADV_HUGEPAGE);
  return memory;
}

PageMemory PageMemory::white(size_t bytes) {
  PageMemory memory = zeroed(bytes);
  if (memory) std::memset(memory.data_, 0xFF, bytes);
  return memory;
}

}  // namespace vorlia
