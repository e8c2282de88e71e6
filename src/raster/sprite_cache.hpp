#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorlia {

// A sprite as an earlier drawing drew it: its PNG file and, for a label,
// where it stands from the label's origin.
struct CachedSprite {
  std::shared_ptr<const std::string> png;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The sprites drawn from one source: the page's definitions (with its style
// sheet), the bytes of every image they name and the fonts the process had.
// A drawing of the same source takes them instead of drawing them again;
// drawings of one chart, or of many with the same options and art, share
// one source. Threads share the sets.
struct SpriteNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
};
struct SpriteSet {
  mutable std::mutex lock;
  std::unordered_map<std::string, CachedSprite, SpriteNameHash, std::equal_to<>> sprites;
  bool keeps = false;  // true while the cache holds the set
};

std::optional<CachedSprite> find_sprite(const SpriteSet& set, std::string_view key);
// Kept while the cache's budget allows.
void keep_sprite(SpriteSet& set, std::string_view key, CachedSprite sprite);

// The set of `source`, a new one when it has none. At most kCachedSources
// sources are kept, the least recently asked for dropped first, and
// kSpriteCacheBytes in all, sources and sprites together; a source larger
// than kMaxCachedSourceBytes gets a set that keeps nothing.
std::shared_ptr<SpriteSet> sprite_set(std::string_view source);

inline constexpr size_t kCachedSources = 4;
inline constexpr size_t kSpriteCacheBytes = size_t(32) << 20;
inline constexpr size_t kMaxCachedSourceBytes = size_t(4) << 20;

}  // namespace vorlia
