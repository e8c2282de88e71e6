#include "raster/page_pool.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace vorlia {

namespace {

struct PagePool {
  std::mutex lock;
  std::vector<PageMemory> blocks;  // by size, smallest first
  size_t bytes = 0;
};

// Never destroyed: threads may still return pages while the process exits.
PagePool& pool() {
  static PagePool* shared = new PagePool;
  return *shared;
}

}  // namespace

PageMemory white_page(size_t bytes) {
  PageMemory memory;
  {
    PagePool& kept = pool();
    std::lock_guard guard(kept.lock);
    auto fits = std::ranges::find_if(kept.blocks, [bytes](const PageMemory& block) { return block.size() >= bytes; });
    if (fits != kept.blocks.end()) {
      memory = std::move(*fits);
      kept.blocks.erase(fits);
      kept.bytes -= memory.size();
    }
  }
  if (!memory) return PageMemory::white(bytes);
  std::memset(memory.get(), 0xFF, bytes);
  return memory;
}

void return_page(PageMemory memory) {
  if (!memory || memory.size() > kPooledBytes) return;
  PagePool& kept = pool();
  std::lock_guard guard(kept.lock);
  auto at = std::ranges::find_if(kept.blocks,
                                 [&memory](const PageMemory& block) { return block.size() >= memory.size(); });
  kept.bytes += memory.size();
  kept.blocks.insert(at, std::move(memory));
  // The smallest go first: a large block serves every smaller page too.
  while (kept.blocks.size() > kPooledPages || kept.bytes > kPooledBytes) {
    kept.bytes -= kept.blocks.front().size();
    kept.blocks.erase(kept.blocks.begin());
  }
}

}  // namespace vorlia
