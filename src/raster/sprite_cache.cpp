/*
 * Keeps one process-wide list of sprite sets, one per source text, with the most recently asked
 * for at the front. sprite_set finds or adds a source and drops the oldest ones to stay within the
 * count and byte budgets. keep_sprite adds sprites to a set while the set is still held and the
 * budget allows, and find_sprite reads them back. The cache lock is always taken before a set's
 * lock, both when dropping a source and in keep_sprite. That order is what keeps the two from
 * deadlocking.
 */
#include "raster/sprite_cache.hpp"

#include <algorithm>
#include <list>

namespace vorlia {

namespace {

struct Source {
  std::string text;
  std::shared_ptr<SpriteSet> set;
};

struct SpriteCache {
  std::mutex lock;
  std::list<Source> sources;  // most recently asked for first
  size_t bytes = 0;           // sources and sprites, guarded by lock
};

// Never destroyed: threads may still draw while the process exits.
SpriteCache& cache() {
  static SpriteCache* shared = new SpriteCache;
  return *shared;
}

size_t bytes_of(const SpriteSet& set) {
  size_t bytes = 0;
  for (const auto& [key, sprite] : set.sprites) bytes += key.size() + (sprite.png ? sprite.png->size() : 0);
  return bytes;
}

}  // namespace

std::shared_ptr<SpriteSet> sprite_set(std::string_view source) {
  SpriteCache& kept = cache();
  std::lock_guard guard(kept.lock);
  const auto found = std::ranges::find_if(kept.sources, [source](const Source& entry) { return entry.text == source; });
  if (found != kept.sources.end()) {
    // splice moves the entry to the front without invalidating `found`, so its set can still be
    // returned through it.
    kept.sources.splice(kept.sources.begin(), kept.sources, found);
    return found->set;
  }
  auto set = std::make_shared<SpriteSet>();
  // The new set's keeps stays false, so keep_sprite stores nothing in it and the cache's budget is
  // not touched.
  if (source.size() > kMaxCachedSourceBytes) return set;
  // The loop drops sources until there is room for one more and its text fits the byte budget; an
  // empty list always takes the new source.
  while (!kept.sources.empty() &&
         (kept.sources.size() >= kCachedSources || kept.bytes + source.size() > kSpriteCacheBytes)) {
    const Source& oldest = kept.sources.back();
    std::lock_guard set_guard(oldest.set->lock);
    // The dropped source's bytes are counted under its set's lock, so that no keep_sprite can add
    // to the set between the count and the reset of keeps.
    kept.bytes -= oldest.text.size() + bytes_of(*oldest.set);
    // A drawing that still holds the set keeps nothing more in it.
    oldest.set->keeps = false;
    kept.sources.pop_back();
  }
  set->keeps = true;
  kept.sources.push_front(Source{std::string(source), set});
  kept.bytes += source.size();
  return set;
}

std::optional<CachedSprite> find_sprite(const SpriteSet& set, std::string_view key) {
  std::lock_guard guard(set.lock);
  const auto found = set.sprites.find(key);
  if (found == set.sprites.end()) return std::nullopt;
  return found->second;
}

void keep_sprite(SpriteSet& set, std::string_view key, CachedSprite sprite) {
  SpriteCache& kept = cache();
  const size_t bytes = key.size() + (sprite.png ? sprite.png->size() : 0);
  std::lock_guard guard(kept.lock);
  std::lock_guard set_guard(set.lock);
  // A key already present keeps its first sprite; the second is dropped without changing the byte
  // count.
  if (!set.keeps || kept.bytes + bytes > kSpriteCacheBytes || set.sprites.contains(key)) return;
  set.sprites.emplace(std::string(key), std::move(sprite));
  kept.bytes += bytes;
}

}  // namespace vorlia
