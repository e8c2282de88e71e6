#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace vorlia::python {

// Per-object borrow state: 0 free, n > 0 readers, -1 one writer. Nothing
// waits: a conflicting borrow fails at once, so threads never deadlock on an
// object and re-entrant calls are refused instead of corrupting it.
class BorrowCounter {
 public:
  bool try_share() noexcept {
    int64_t current = state_.load(std::memory_order_acquire);
    while (current != kExclusive) {
      if (state_.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_acquire))
        return true;
    }
    return false;
  }
  void release_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

  bool try_exclusive() noexcept {
    int64_t expected = 0;
    return state_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void release_exclusive() noexcept { state_.store(0, std::memory_order_release); }

  bool is_exclusive() const noexcept { return state_.load(std::memory_order_acquire) == kExclusive; }

 private:
  static constexpr int64_t kExclusive = -1;
  std::atomic<int64_t> state_{0};
};

// Scoped borrows; construction raises RuntimeError (through PythonError) on conflict.
class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowCounter& counter);
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() { counter_.release_shared(); }

 private:
  BorrowCounter& counter_;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowCounter& counter);
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() { counter_.release_exclusive(); }

 private:
  BorrowCounter& counter_;
};

// For a read that runs no Python code: while this thread holds the GIL no
// writer can begin, so finding none at the start is enough and the counter
// is left alone. Without the GIL, the reader is counted as SharedBorrow does.
class QuickBorrow {
 public:
  explicit QuickBorrow(BorrowCounter& counter);
  QuickBorrow(const QuickBorrow&) = delete;
  QuickBorrow& operator=(const QuickBorrow&) = delete;

 private:
#ifdef Py_GIL_DISABLED
  SharedBorrow borrow_;
#endif
};

}  // namespace vorlia::python
