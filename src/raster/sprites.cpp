/*
 * Turns repeated whole-pixel uses of a symbol into images drawn once on a shared sheet. Only uses
 * after the first "</defs>", of the exact form `<use href="#s" x=".." y=".." width=".."
 * height=".."/>`, qualify; an optional single translate/scale transform is also allowed. Each is
 * keyed by symbol, width and height. sprite_keys picks the keys worth drawing, sprite_sheet stacks
 * them in one document built on the page's definitions, and with_sprites replaces each matching
 * use with an image. The image's href lies at the same index as that use's key.
 */
#include "raster/sprites.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "drawing/escape_xml.hpp"
#include "raster/attribute_scan.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

constexpr std::string_view kUseStart = "<use href=\"#";
constexpr std::string_view kDefinitionsEnd = "</defs>";

struct SpriteKeyHash {
  size_t operator()(const SpriteKey& key) const noexcept {
    // Collisions only cost speed; the map's key equality settles them.
    return std::hash<std::string_view>()(key.symbol) ^ (size_t(key.width) << 16) ^ size_t(key.height);
  }
};
using SpriteIndex = std::unordered_map<SpriteKey, size_t, SpriteKeyHash>;

// A use of the form sprite_keys accepts.
struct WholePixelUse {
  size_t begin = 0;  // at "<use"
  size_t end = 0;    // after "/>"
  SpriteKey key;
  std::string_view x;
  std::string_view y;
  std::string_view transform;  // ` transform="..."` or empty
};

// Moves and mirrors by whole pixels only: translate(a b), scale(±1, ±1).
bool keeps_pixels_whole(std::string_view transform) {
  while (!transform.empty()) {
    const bool scale = transform.starts_with("scale(");
    if (!scale && !transform.starts_with("translate(")) return false;
    transform.remove_prefix(scale ? 6 : 10);
    const size_t close = transform.find(')');
    if (close == std::string_view::npos) return false;
    std::string_view arguments = transform.substr(0, close);
    for (int k = 0; k < 2; ++k) {
      int64_t value = 0;
      auto [stop, error] = std::from_chars(arguments.data(), arguments.data() + arguments.size(), value);
      if (error != std::errc() || (scale && value != 1 && value != -1)) return false;
      arguments.remove_prefix(size_t(stop - arguments.data()));
      // The first number must be followed by ", " or a space; after the second, nothing may remain
      // before the ')'.
      if (k == 0 && !arguments.starts_with(", ") && !arguments.starts_with(' ')) return false;
      arguments.remove_prefix(arguments.starts_with(", ") ? 2 : k == 0 ? 1 : 0);
    }
    if (!arguments.empty()) return false;
    transform.remove_prefix(close + 1);
    if (transform.starts_with(' ')) transform.remove_prefix(1);
  }
  return true;
}

std::optional<WholePixelUse> whole_pixel_use(std::string_view text, size_t begin) {
  WholePixelUse use;
  use.begin = begin;
  size_t at = begin + kUseStart.size();
  const size_t quote = text.find('"', at);
  if (quote == std::string_view::npos) return std::nullopt;
  // The symbol id is taken as written up to the closing quote, still escaped, so keys from the
  // same text compare equal.
  use.key.symbol = text.substr(at, quote - at);
  at = quote + 1;
  // x and y are kept as written between their quotes, to be copied unchanged into the image that
  // replaces the use.
  const size_t x_at = at + 4;
  if (!skip(text, at, " x=\"") || !whole_number(text, at)) return std::nullopt;
  use.x = text.substr(x_at, at - 1 - x_at);
  const size_t y_at = at + 4;
  if (!skip(text, at, " y=\"") || !whole_number(text, at)) return std::nullopt;
  use.y = text.substr(y_at, at - 1 - y_at);
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  if (!skip(text, at, " width=\"") || !(width = whole_number(text, at))) return std::nullopt;
  if (!skip(text, at, " height=\"") || !(height = whole_number(text, at))) return std::nullopt;
  // Sizes outside 1..kMaxSpriteSide leave the use as it is rather than making a sprite.
  if (*width < 1 || *height < 1 || *width > kMaxSpriteSide || *height > kMaxSpriteSide) return std::nullopt;
  use.key.width = int(*width);
  use.key.height = int(*height);
  const size_t close = text.find("/>", at);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at, close - at);
  if (!rest.empty()) {
    constexpr std::string_view kTransform = " transform=\"";
    // The rest must be exactly one transform attribute with no quote inside its value; any other
    // attribute disqualifies the use.
    if (!rest.starts_with(kTransform) || !rest.ends_with('"') || rest.find('"', kTransform.size()) != rest.size() - 1 ||
        !keeps_pixels_whole(rest.substr(kTransform.size(), rest.size() - kTransform.size() - 1)))
      return std::nullopt;
    use.transform = rest;
  }
  use.end = close + 2;
  return use;
}

// Each use sprite_keys accepts, after the definitions, in order.
template <class Visit>
void for_each_use(std::string_view document, Visit visit) {
  // Uses inside the definitions are never visited, so symbols that use other symbols are left
  // alone.
  const size_t definitions_end = document.find(kDefinitionsEnd);
  if (definitions_end == std::string_view::npos) return;
  for (size_t at = document.find(kUseStart, definitions_end); at != std::string_view::npos;
       at = document.find(kUseStart, at + 1))
    if (std::optional<WholePixelUse> use = whole_pixel_use(document, at)) visit(*use);
}

// A rule that may select the page's uses, or the images that stand for them,
// would style a sprite twice: once drawn into it and once on the page. Any
// mention of them, or of every element, outside comments counts.
bool style_sheet_may_select_sprites(std::string_view document) {
  const size_t start = document.find("<style>");
  const size_t end = document.find("</style>");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return false;
  std::string_view css = document.substr(start + 7, end - start - 7);
  while (!css.empty()) {
    const size_t comment = css.find("/*");
    const std::string_view text = css.substr(0, comment);
    if (text.find('*') != std::string_view::npos || text.find("use") != std::string_view::npos ||
        text.find("image") != std::string_view::npos)
      return true;
    if (comment == std::string_view::npos) break;
    const size_t comment_end = css.find("*/", comment + 2);
    css = comment_end == std::string_view::npos ? std::string_view() : css.substr(comment_end + 2);
  }
  return false;
}

}  // namespace

std::vector<SpriteKey> sprite_keys(std::string_view document) {
  // A style sheet that might select sprites yields no keys, so with_sprites changes nothing.
  if (style_sheet_may_select_sprites(document)) return {};
  std::vector<SpriteKey> keys;
  std::vector<size_t> uses;
  SpriteIndex index_of;
  for_each_use(document, [&](const WholePixelUse& use) {
    // Keys are numbered in order of first use, and the uses are counted per key.
    auto [found, added] = index_of.emplace(use.key, keys.size());
    if (added) {
      keys.push_back(use.key);
      uses.push_back(0);
    }
    ++uses[found->second];
  });
  std::vector<SpriteKey> kept;
  int64_t saved = 0;
  int64_t width = 0;
  int64_t height = 0;
  // Sprites are stacked top to bottom in first-use order. A key that would overflow the sheet is
  // skipped, but later smaller ones may still fit.
  for (size_t k = 0; k < keys.size(); ++k) {
    if (uses[k] < kMinUsesOfASprite) continue;
    const int64_t wider = std::max<int64_t>(width, keys[k].width);
    const int64_t taller = height + keys[k].height;
    if (taller > kMaxSpriteSheetSide || wider * taller > kMaxSpriteSheetPixels) continue;
    width = wider;
    height = taller;
    // Every use after the first is saved a drawing: for example a 20 x 10 sprite used 5 times
    // saves 4 x 200 = 800 pixels.
    saved += int64_t(uses[k] - 1) * keys[k].width * keys[k].height;
    kept.push_back(keys[k]);
  }
  // All or nothing: below the threshold no sheet is worth drawing.
  if (saved < kMinSpritePixelsSaved) kept.clear();
  return kept;
}

SpriteSheet sprite_sheet(std::string_view document, std::span<const SpriteKey> keys) {
  SpriteSheet sheet;
  const std::optional<std::string_view> definitions = definitions_of(document);
  if (!definitions) return sheet;
  for (const SpriteKey& key : keys) {
    // With keys of heights 10 and 30, the tops are 0 and 10, the sheet height is 40 and its width
    // is the widest key.
    sheet.tops.push_back(sheet.height);
    sheet.height += key.height;
    sheet.width = std::max(sheet.width, key.width);
  }
  std::string& out = sheet.document;
  out.reserve(definitions->size() + 160 * keys.size() + 256);
  append_sheet_start(out, sheet.width, sheet.height, *definitions);
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string size = [&] {
      std::string text = "width=\"";
      append_int(text, keys[k].width);
      text += "\" height=\"";
      append_int(text, keys[k].height);
      text += '"';
      return text;
    }();
    // Each sprite gets its own nested svg of exactly the sprite's size at its top, so that one
    // sprite does not draw onto the next.
    out += "<svg x=\"0\" y=\"";
    append_int(out, sheet.tops[k]);
    out += "\" ";
    out += size;
    out += ">";
    out += kUseStart;
    out += keys[k].symbol;
    out += "\" x=\"0\" y=\"0\" ";
    out += size;
    out += "/></svg>";
  }
  out += "</svg>";
  return sheet;
}

std::string with_sprites(std::string_view document, std::span<const SpriteKey> keys,
                         std::span<const std::string> hrefs) {
  std::string out;
  out.reserve(document.size());
  size_t copied = 0;
  SpriteIndex index_of;
  // Keys past the end of hrefs, or with an empty href, are left out of the index, so their uses
  // stay as uses.
  for (size_t k = 0; k < keys.size() && k < hrefs.size(); ++k)
    if (!hrefs[k].empty()) index_of.emplace(keys[k], k);
  for_each_use(document, [&](const WholePixelUse& use) {
    const auto found = index_of.find(use.key);
    if (found == index_of.end()) return;
    const size_t index = found->second;
    // The text between replaced uses is copied unchanged, and `copied` then moves past the
    // replaced use.
    out += document.substr(copied, use.begin - copied);
    copied = use.end;
    out += "<image href=\"";
    append_xml_attribute(out, hrefs[index]);
    out += "\" x=\"";
    out += use.x;
    out += "\" y=\"";
    out += use.y;
    out += "\" width=\"";
    append_int(out, use.key.width);
    out += "\" height=\"";
    append_int(out, use.key.height);
    out += '"';
    // The transform is carried over, so moved or mirrored uses keep it on the image.
    out += use.transform;
    out += "/>";
  });
  out += document.substr(copied);
  return out;
}

}  // namespace vorlia
