#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vorlia {

// Puts items[order[j]] at j for every j, in place: each item moves once,
// cycle by cycle, so no sorted copy stands beside the original. `order` (a
// permutation of the indices) ends as the identity.
template <class T, class Index>
void apply_order(std::vector<T>& items, std::vector<Index>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    T held = std::move(items[i]);
    size_t j = i;
    for (;;) {
      size_t from = order[j];
      order[j] = static_cast<Index>(j);
      if (from == i) {
        items[j] = std::move(held);
        break;
      }
      items[j] = std::move(items[from]);
      j = from;
    }
  }
}

}  // namespace vorlia
