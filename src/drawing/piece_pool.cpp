#include "drawing/piece_pool.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace vorlia {

namespace {

// Room for the pieces of two large real charts' documents (3.7 MB each)
// drawn at once. The pool is the process's, not a thread's: a thread that
// has just started draws into warm memory too, and an idle thread holds
// nothing.
constexpr size_t kKeptBytes = size_t{16} << 20;

// A kept piece and the thread that last wrote it.
struct KeptPiece {
  std::string text;
  std::thread::id writer;
};

struct PiecePool {
  std::mutex mutex;
  std::array<KeptPiece, 16> pieces;  // a fixed array: returning never allocates
  size_t count = 0;
  size_t bytes = 0;
};

PiecePool& process_pool() {
  static PiecePool pool;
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
  std::string piece;
  {
    PiecePool& pool = process_pool();
    const std::scoped_lock lock(pool.mutex);
    if (pool.count > 0) {
      // A piece this thread wrote last is likely still in its core's
      // caches. One the other thread wrote comes across from the other
      // core line by line: with two threads drawing, taking whichever
      // piece was on top cost a 2 MB document a third more time.
      const std::thread::id writer = std::this_thread::get_id();
      size_t at = pool.count - 1;
      for (size_t k = pool.count; k-- > 0;) {
        if (pool.pieces[k].writer == writer) {
          at = k;
          break;
        }
      }
      piece = std::move(pool.pieces[at].text);
      pool.bytes -= piece.capacity();
      std::move(pool.pieces.begin() + ptrdiff_t(at) + 1, pool.pieces.begin() + ptrdiff_t(pool.count),
                pool.pieces.begin() + ptrdiff_t(at));
      --pool.count;
    }
  }
  piece.reserve(capacity);
  return piece;
}

void return_piece(std::string&& piece) noexcept {
  std::string held = std::move(piece);
  held.clear();
  {
    PiecePool& pool = process_pool();
    const std::scoped_lock lock(pool.mutex);
    if (pool.count < pool.pieces.size() && held.capacity() <= kKeptBytes - pool.bytes) {
      pool.bytes += held.capacity();
      pool.pieces[pool.count++] = KeptPiece{std::move(held), std::this_thread::get_id()};
      return;
    }
  }
  release_pages(held);
}

}  // namespace vorlia
