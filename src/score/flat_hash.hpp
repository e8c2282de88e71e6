#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlia {

// Open-addressing hash tables for the note conversion and the time caches:
// one allocation per table instead of one per entry. Keys are small trivially
// copyable values; the hash must spread its bits over the whole word. A
// default-made table allocates nothing until its first insert.
template <class Key, class Value, class Hash>
class FlatHashMap {
 public:
  FlatHashMap() noexcept = default;
  explicit FlatHashMap(size_t expected) { rehash(capacity_for(expected)); }

  // Inserts or overwrites; true when the key was new.
  bool insert_or_assign(const Key& key, const Value& value) {
    Slot& slot = slot_for(key);
    if (!slot.used) {
      occupy(slot, key, value);
      return true;
    }
    slot.value = value;
    return false;
  }

  // Inserts unless present; true when the key was new.
  bool insert(const Key& key, const Value& value = Value{}) {
    Slot& slot = slot_for(key);
    if (slot.used) return false;
    occupy(slot, key, value);
    return true;
  }

  // The value kept for `key`, or else the one `make()` gives, kept: one probe
  // either way. `make` must leave this table alone.
  template <class Make>
  Value find_or_make(const Key& key, Make&& make) {
    Slot& slot = slot_for(key);
    if (slot.used) return slot.value;
    Value value = make();
    occupy(slot, key, value);
    return value;
  }

  // Room for `expected` entries without growing on the way.
  void reserve(size_t expected) {
    if (capacity_for(expected) > slots_.size()) rehash(capacity_for(expected));
  }

  const Value* find(const Key& key) const noexcept {
    if (slots_.empty()) return nullptr;
    const Slot& slot = const_cast<FlatHashMap*>(this)->find_slot(key);
    return slot.used ? &slot.value : nullptr;
  }

  bool contains(const Key& key) const noexcept { return find(key) != nullptr; }
  size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  // Keeps the slots for the refill.
  void clear() noexcept {
    std::ranges::fill(slots_, Slot{});
    count_ = 0;
  }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };

  static size_t capacity_for(size_t expected) noexcept {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    return capacity;
  }

  // The key's slot, used or free, in a table that has slots from now on.
  Slot& slot_for(const Key& key) {
    if (slots_.empty()) rehash(capacity_for(0));
    return find_slot(key);
  }

  // A new entry in the free slot found for it; past half full the table
  // doubles, which moves every slot.
  void occupy(Slot& slot, const Key& key, const Value& value) {
    slot = Slot{key, value, true};
    if (++count_ * 2 > slots_.size()) rehash(slots_.size() * 2);
  }

  Slot& find_slot(const Key& key) noexcept {
    size_t mask = slots_.size() - 1;
    size_t i = Hash{}(key)&mask;
    while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
    return slots_[i];
  }

  void rehash(size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.used) find_slot(slot.key) = slot;
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct FlatHashNothing {};

template <class Key, class Hash>
class FlatHashSet {
 public:
  explicit FlatHashSet(size_t expected = 0) : map_(expected) {}
  bool insert(const Key& key) { return map_.insert(key); }
  bool contains(const Key& key) const noexcept { return map_.contains(key); }

 private:
  FlatHashMap<Key, FlatHashNothing, Hash> map_;
};

// A 64-bit finaliser: every input bit affects the low bits used as index.
inline size_t mix_hash(uint64_t h) noexcept {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return size_t(h);
}

}  // namespace vorlia
