#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "raster/sprite_cache.hpp"

namespace vorlia {
namespace {

CachedSprite sprite_of(size_t bytes) {
  return CachedSprite{std::make_shared<const std::string>(bytes, 'p'), 1, 2, 3, 4};
}

// Sources of their own, apart from any other test's.
std::string source(std::string_view name) { return std::string("sprite cache test\n") += name; }

TEST(SpriteCache, ASourceFindsWhatItKept) {
  const std::shared_ptr<SpriteSet> set = sprite_set(source("kept"));
  EXPECT_FALSE(find_sprite(*set, "a"));
  keep_sprite(*set, "a", sprite_of(10));
  EXPECT_EQ(sprite_set(source("kept")), set);
  const std::optional<CachedSprite> found = find_sprite(*sprite_set(source("kept")), "a");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found->png, std::string(10, 'p'));
  EXPECT_EQ(found->left, 1);
  EXPECT_FALSE(find_sprite(*sprite_set(source("other")), "a"));
}

TEST(SpriteCache, KeepsAFewSourcesTheLeastRecentlyUsedGoingFirst) {
  const std::shared_ptr<SpriteSet> first = sprite_set(source("first"));
  keep_sprite(*first, "a", sprite_of(1));
  for (size_t k = 0; k + 1 < kCachedSources; ++k) sprite_set(source("filler " + std::to_string(k)));
  EXPECT_EQ(sprite_set(source("first")), first);  // asked for again: now the most recent
  sprite_set(source("one more"));
  EXPECT_EQ(sprite_set(source("first")), first);
  for (size_t k = 0; k < kCachedSources; ++k) sprite_set(source("newer " + std::to_string(k)));
  // Dropped: a drawing still holding the set keeps nothing more in it.
  EXPECT_NE(sprite_set(source("first")), first);
  keep_sprite(*first, "b", sprite_of(1));
  EXPECT_FALSE(find_sprite(*first, "b"));
}

TEST(SpriteCache, StaysWithinItsBudget) {
  const std::shared_ptr<SpriteSet> set = sprite_set(source("budget"));
  keep_sprite(*set, "large", sprite_of(kSpriteCacheBytes));
  EXPECT_FALSE(find_sprite(*set, "large"));
  const std::shared_ptr<SpriteSet> huge = sprite_set(std::string(kMaxCachedSourceBytes + 1, 's'));
  keep_sprite(*huge, "a", sprite_of(1));
  EXPECT_FALSE(find_sprite(*huge, "a"));
  EXPECT_NE(sprite_set(std::string(kMaxCachedSourceBytes + 1, 's')), huge);
  // A set that the cache does not hold keeps nothing, and takes none of its budget.
  SpriteSet own;
  keep_sprite(own, "a", sprite_of(kSpriteCacheBytes / 2));
  EXPECT_FALSE(find_sprite(own, "a"));
}

}  // namespace
}  // namespace vorlia
