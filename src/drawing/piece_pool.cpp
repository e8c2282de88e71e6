#include "drawing/piece_pool.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace vorlia {

namespace {

// Room for the pieces of a large real chart's document (3.7 MB).
constexpr size_t kKeptBytes = size_t{8} << 20;

struct PiecePool {
  std::array<std::string, 8> pieces;  // a fixed array: returning never allocates
  size_t count = 0;
  size_t bytes = 0;
};

PiecePool& thread_pool() {
  thread_local PiecePool pool;
  return pool;
}

void release_pages(std::string& piece) noexcept {
#if defined(MADV_DONTNEED)
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<uintptr_t>(page_size);
  const auto start = reinterpret_cast<uintptr_t>(piece.data());
  // Only pages wholly inside the buffer: never a neighbour's bytes.
  const uintptr_t first = (start + page - 1) / page * page;
  const uintptr_t last = (start + piece.capacity()) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#else
  (void)piece;
#endif
}

}  // namespace

std::string take_piece(size_t capacity) {
  PiecePool& pool = thread_pool();
  std::string piece;
  if (pool.count > 0) {
    piece = std::move(pool.pieces[--pool.count]);
    pool.bytes -= piece.capacity();
  }
  piece.reserve(capacity);
  return piece;
}

void return_piece(std::string&& piece) noexcept {
  PiecePool& pool = thread_pool();
  std::string held = std::move(piece);
  held.clear();
  if (pool.count < pool.pieces.size() && held.capacity() <= kKeptBytes - pool.bytes) {
    pool.bytes += held.capacity();
    pool.pieces[pool.count++] = std::move(held);
    return;
  }
  release_pages(held);
}

}  // namespace vorlia
