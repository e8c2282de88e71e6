#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlia {

// A symbol as the page uses it at a whole-pixel place and size. Every such
// use gives the same pixels wherever it lands, so the symbol is drawn once
// into a sprite of that size and the page composites the sprite: note art
// is drawn from bitmaps many times its size on the page, and resampling
// them for each of a page's thousand notes is most of a page's work.
struct SpriteKey {
  std::string_view symbol;  // its id, as written
  int width = 0;
  int height = 0;
  bool operator==(const SpriteKey&) const = default;
};

// The symbols that the page, after its definitions, uses with only a
// whole-pixel place and size (and a mirroring transform, which keeps
// pixels whole), each size once, in order of first use, as many as a
// sprite sheet (one sprite under the other) of kMaxSpriteSheetSide rows and
// kMaxSpriteSheetPixels holds. A sprite costs a drawing of its own and the
// sheet a second reading of the definitions, so a symbol used once is left
// out, and so is every one when the sprites would spare the page fewer than
// kMinSpritePixelsSaved pixels of drawing in all. None are made when the
// style sheet may select uses or images.
std::vector<SpriteKey> sprite_keys(std::string_view document);

inline constexpr size_t kMinUsesOfASprite = 2;
// About forty notes of a lane-wide page's size.
inline constexpr int64_t kMinSpritePixelsSaved = int64_t(1) << 17;
inline constexpr int kMaxSpriteSide = 4096;
inline constexpr int64_t kMaxSpriteSheetSide = 32767;  // cairo's limit
inline constexpr int64_t kMaxSpriteSheetPixels = int64_t(1) << 24;

// A document that draws sprite k at (0, tops[k]) with the page's own root
// element, definitions and style sheet, each in a nested viewport that
// stands where the page's segments stand.
struct SpriteSheet {
  std::string document;
  std::vector<int> tops;
  int width = 0;
  int height = 0;
};
SpriteSheet sprite_sheet(std::string_view document, std::span<const SpriteKey> keys);

// The document with each use of `keys[k]` drawn as an image of `hrefs[k]`
// (a bitmap of the sprite's size) instead; a use whose href is empty stays.
std::string with_sprites(std::string_view document, std::span<const SpriteKey> keys,
                         std::span<const std::string> hrefs);

}  // namespace vorlia
