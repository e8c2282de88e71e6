#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fraction/fraction.hpp"

namespace vorlia {

// What the time queries worked out for each bar, in one array with open
// addressing: a node map allocates for every entry, which a first drawing
// pays at each of its bars. Empty until the first insert, so that making one
// cannot throw.
template <class Value>
class BarMap {
 public:
  const Value* find(Fraction bar) const noexcept {
    if (slots_.empty()) return nullptr;
    for (size_t i = slot_of(bar);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[i];
      if (slot.bar == bar) return &slot.value;
      if (slot.bar.denominator == 0) return nullptr;
    }
  }

  // `bar` must be absent.
  void insert(Fraction bar, Value value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    place(Slot{bar, value});
    ++count_;
  }

  size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  // Keeps the slots for the refill.
  void clear() noexcept {
    std::ranges::fill(slots_, Slot{});
    count_ = 0;
  }

 private:
  struct Slot {
    Fraction bar{0, 0};  // a zero denominator marks a free slot
    Value value{};
  };

  // Fibonacci hashing: the high bits of the product take every bit of the hash.
  size_t slot_of(Fraction bar) const noexcept {
    return size_t((uint64_t(FractionHash{}(bar)) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  void place(const Slot& slot) noexcept {
    size_t i = slot_of(slot.bar);
    while (slots_[i].bar.denominator != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = slot;
  }

  void grow() {
    std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const Slot& slot : old)
      if (slot.bar.denominator != 0) place(slot);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace vorlia
