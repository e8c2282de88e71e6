#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlia {

// A label as the page writes it many times over: a text element with a
// whole-pixel place, one class and plain content. Its glyphs come out the
// same wherever it lands, so it is laid out and drawn once into a sprite
// and the page composites the sprite: shaping and filling the glyphs of
// each of a page's thousands of labels again is much of a page's work.
struct TextSpriteKey {
  std::string_view css_class;
  std::string_view content;  // as written (escaped)
  bool operator==(const TextSpriteKey&) const = default;
};

// The labels after the definitions that the page writes at least
// kMinUsesOfATextSprite times, each once, in order of first use, at most
// kMaxTextSprites of them. The sheet costs a reading of the definitions and
// a measuring of each label, so there are none when they would stand for
// fewer than kMinLabelsOfTextSprites labels in all. A label looks as its
// sprite only when the style sheet styles it by its own class alone: none
// are made when a rule selects by anything but classes and ids, and a class
// that paints with url() or sizes by percentages or the viewport stays text.
std::vector<TextSpriteKey> text_sprite_keys(std::string_view document);

inline constexpr size_t kMinUsesOfATextSprite = 2;
inline constexpr size_t kMaxTextSprites = 1024;
inline constexpr size_t kMinLabelsOfTextSprites = 512;

// Where the sheet puts each label's origin: far enough from the sheet's
// edges for any label that fits a sprite.
inline constexpr int kTextSheetOrigin = 4096;

// A document with the page's root element, definitions and style sheet, and
// label k at (kTextSheetOrigin, kTextSheetOrigin) as the element of id
// `text_sprite_id(k)`, for measuring and drawing each by itself. Empty when
// the page's definitions cannot be found or already use such ids.
std::string text_sprite_sheet(std::string_view document, std::span<const TextSpriteKey> keys);
std::string text_sprite_id(size_t index);

// A drawn label: its bitmap and where the bitmap's top left corner stands
// from the label's origin.
struct TextSprite {
  std::string href;  // empty: the label stays text
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The document with each label of `keys[k]` drawn as an image of
// `sprites[k]` instead.
std::string with_text_sprites(std::string_view document, std::span<const TextSpriteKey> keys,
                              std::span<const TextSprite> sprites);

}  // namespace vorlia
