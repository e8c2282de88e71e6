/*
 * Replaces reusable pieces of a drawn document with PNG sprite files written to an image folder.
 * Symbol uses and text labels take the same path: the keys found in the document are looked up in
 * a shared SpriteSet under a name built from the key, cached PNGs are written at once, and the
 * missing keys are drawn together on one sheet with librsvg and cairo, cut into row bands,
 * encoded, written and kept in the cache. The document is then rewritten by with_sprites or
 * with_text_sprites from the names of the files written. Labels that cannot become sprites are
 * cached with no PNG, so later drawings leave them as text without measuring them again.
 */
#include "raster/drawn_sprites.hpp"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <optional>
#include <vector>

#include "raster/glib_ref.hpp"
#include "raster/image_encoders.hpp"
#include "raster/rsvg_document.hpp"
#include "raster/sprites.hpp"
#include "raster/text_sprites.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

// ("sprite-", 3) gives "sprite-3.png"; the index is the key's place in this document's key list,
// not in the cache.
std::string sprite_file(std::string_view kind, size_t index) {
  std::string name(kind);
  append_int(name, int64_t(index));
  name += ".png";
  return name;
}

// Newlines part the fields and the "use" and "text" prefixes keep symbol and label entries apart
// in the one cache: symbol "a" at 12 by 8 gives "use\na\n12x8".
std::string cache_name(const SpriteKey& key) {
  std::string name = "use\n";
  name += key.symbol;
  name += '\n';
  append_int(name, key.width);
  name += 'x';
  append_int(name, key.height);
  return name;
}

std::string cache_name(const TextSpriteKey& key) {
  std::string name = "text\n";
  name += key.css_class;
  name += '\n';
  name += key.content;
  return name;
}

// A blank surface for a sheet; none when it cannot be made.
CairoSurface sheet_surface(int width, int height) {
  // A sheet with no rows or no width is refused before cairo is asked.
  if (width < 1 || height < 1) return CairoSurface(nullptr);
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return CairoSurface(nullptr);
  return surface;
}

// The PNG file of the sheet's rows from `top`.
std::shared_ptr<const std::string> sprite_png(cairo_surface_t* sheet, int top, int width, int height) {
  // Flushing finishes cairo's pending drawing before its pixel memory is read.
  cairo_surface_flush(sheet);
  const int stride = cairo_image_surface_get_stride(sheet);
  // The sprite starts `top` rows down the sheet and keeps the sheet's stride; only the first
  // `width` pixels of each row are encoded.
  std::expected<std::string, RasterError> bytes =
      encode_png_rgba(Pixels{cairo_image_surface_get_data(sheet) + ptrdiff_t(top) * stride, width, height, stride});
  if (!bytes) return nullptr;
  return std::make_shared<const std::string>(std::move(*bytes));
}

// The symbol sprites the cache lacks, drawn, kept and written.
void draw_symbol_sprites(std::string_view document, std::span<const SpriteKey> keys, std::span<const size_t> missing,
                         ImageFolder& folder, SpriteSet& cache, std::vector<std::string>& hrefs) {
  std::vector<SpriteKey> drawn;
  for (size_t k : missing) drawn.push_back(keys[k]);
  // sheet.tops[j] belongs to drawn[j], which is keys[missing[j]], so the loop below can index both
  // by j.
  const SpriteSheet sheet = sprite_sheet(document, drawn);
  CairoSurface surface = sheet_surface(sheet.width, sheet.height);
  // Each early return leaves the missing keys with no href and nothing cached, so the next drawing
  // tries them again.
  if (!surface) return;
  std::expected<GObjectRef<RsvgHandle>, RasterError> handle = parse_document(sheet.document, folder.base_file());
  if (!handle) return;
  {
    // The context lives in its own block so that it is destroyed before the surface's pixels are
    // read.
    CairoContext context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, double(sheet.width), double(sheet.height)};
    if (!rsvg_handle_render_document(handle->get(), context.get(), &viewport, nullptr)) return;
  }
  for (size_t j = 0; j < missing.size(); ++j) {
    const size_t k = missing[j];
    std::shared_ptr<const std::string> png = sprite_png(surface.get(), sheet.tops[j], keys[k].width, keys[k].height);
    // A sprite that fails to encode is neither written nor cached.
    if (!png) continue;
    std::string name = sprite_file("sprite-", k);
    if (folder.write(name, *png)) hrefs[k] = std::move(name);
    // It is kept even when the file could not be written, so a later drawing need not draw it
    // again.
    keep_sprite(cache, cache_name(keys[k]), CachedSprite{std::move(png), 0, 0, keys[k].width, keys[k].height});
  }
}

// A label's pixels: its ink with a pixel around it for the anti-aliased
// edge, in whole pixels from the label's origin.
std::optional<TextSprite> text_sprite_cell(RsvgHandle* handle, const std::string& id, const RsvgRectangle& viewport) {
  RsvgRectangle ink{};
  RsvgRectangle logical{};
  if (!rsvg_handle_get_geometry_for_layer(handle, id.c_str(), &viewport, &ink, &logical, nullptr)) return std::nullopt;
  if (!(ink.width > 0.0 && ink.height > 0.0)) return std::nullopt;
  // With a whole origin O and ink from O + 3.4 to O + 10.2, left is 3 - 1 = 2 and width is 11 + 1
  // - 2 = 10.
  const double left = std::floor(ink.x) - 1.0 - kTextSheetOrigin;
  const double top = std::floor(ink.y) - 1.0 - kTextSheetOrigin;
  const double width = std::ceil(ink.x + ink.width) + 1.0 - kTextSheetOrigin - left;
  const double height = std::ceil(ink.y + ink.height) + 1.0 - kTextSheetOrigin - top;
  // The cell must stay within the square around the sheet's origin that the viewport covers, and
  // fit a sprite.
  if (!(std::abs(left) < kTextSheetOrigin && std::abs(top) < kTextSheetOrigin && width <= kMaxSpriteSide &&
        height <= kMaxSpriteSide))
    return std::nullopt;
  return TextSprite{{}, int(left), int(top), int(width), int(height)};
}

// The label sprites the cache lacks, measured, drawn, kept and written. A
// label that cannot be drawn as a sprite is kept as such, and stays text.
void draw_text_sprites(std::string_view document, std::span<const TextSpriteKey> keys, std::span<const size_t> missing,
                       ImageFolder& folder, SpriteSet& cache, std::vector<TextSprite>& sprites) {
  std::vector<TextSpriteKey> drawn;
  for (size_t k : missing) drawn.push_back(keys[k]);
  const std::string sheet = text_sprite_sheet(document, drawn);
  if (sheet.empty()) return;
  std::expected<GObjectRef<RsvgHandle>, RasterError> handle = parse_document(sheet, folder.base_file());
  if (!handle) return;
  const RsvgRectangle viewport{0.0, 0.0, 2.0 * kTextSheetOrigin, 2.0 * kTextSheetOrigin};
  std::vector<std::optional<TextSprite>> cells(missing.size());
  std::vector<int> tops(missing.size(), 0);
  int sheet_width = 0;
  int sheet_height = 0;
  for (size_t j = 0; j < missing.size(); ++j) {
    cells[j] = text_sprite_cell(handle->get(), "#" + text_sprite_id(j), viewport);
    if (!cells[j]) {
      // A label with no geometry or no ink is cached with no PNG, which with_drawn_text_sprites
      // reads as staying text.
      keep_sprite(cache, cache_name(keys[missing[j]]), CachedSprite{});
      continue;
    }
    // Cells stack downward: heights 12 and 9 get tops 0 and 12 and a sheet 21 high. A label that
    // would pass the sheet's limits is dropped for this drawing only, not cached, so a later
    // drawing may still make it a sprite.
    if (int64_t(sheet_height) + cells[j]->height > kMaxSpriteSheetSide ||
        int64_t(std::max(sheet_width, cells[j]->width)) * (sheet_height + cells[j]->height) > kMaxSpriteSheetPixels) {
      cells[j].reset();
      continue;
    }
    tops[j] = sheet_height;
    sheet_height += cells[j]->height;
    sheet_width = std::max(sheet_width, cells[j]->width);
  }
  CairoSurface surface = sheet_surface(sheet_width, sheet_height);
  if (!surface) return;
  {
    CairoContext context(cairo_create(surface.get()));
    for (size_t j = 0; j < missing.size(); ++j) {
      if (!cells[j]) continue;
      // Saving and restoring keeps each label's translation from adding to the next one's.
      cairo_save(context.get());
      // Whole-pixel moves only, so that the glyphs fall on the pixel grid
      // as they do on the page.
      cairo_translate(context.get(), -double(kTextSheetOrigin + cells[j]->left),
                      double(tops[j]) - double(kTextSheetOrigin + cells[j]->top));
      const bool drawn_here = rsvg_handle_render_layer(handle->get(), context.get(), ("#" + text_sprite_id(j)).c_str(),
                                                       &viewport, nullptr);
      cairo_restore(context.get());
      // A failed render abandons the sheet: nothing drawn on it is written or cached.
      if (!drawn_here) return;
    }
  }
  for (size_t j = 0; j < missing.size(); ++j) {
    if (!cells[j]) continue;
    const size_t k = missing[j];
    std::shared_ptr<const std::string> png = sprite_png(surface.get(), tops[j], cells[j]->width, cells[j]->height);
    if (!png) continue;
    std::string name = sprite_file("text-sprite-", k);
    // The sprite is used only when its file was written, but cached either way.
    if (folder.write(name, *png)) {
      sprites[k] = *cells[j];
      sprites[k].href = std::move(name);
    }
    keep_sprite(cache, cache_name(keys[k]),
                CachedSprite{std::move(png), cells[j]->left, cells[j]->top, cells[j]->width, cells[j]->height});
  }
}

}  // namespace

std::string with_drawn_sprites(std::string document, ImageFolder& folder, SpriteSet& cache) {
  const std::vector<SpriteKey> keys = sprite_keys(document);
  if (keys.empty()) return document;
  std::vector<std::string> hrefs(keys.size());
  std::vector<size_t> missing;
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::optional<CachedSprite> cached = find_sprite(cache, cache_name(keys[k]));
    // An entry with no PNG is drawn again for symbols, unlike labels, where it means the label
    // stays text.
    if (!cached || !cached->png) {
      missing.push_back(k);
      continue;
    }
    std::string name = sprite_file("sprite-", k);
    if (folder.write(name, *cached->png)) hrefs[k] = std::move(name);
  }
  if (!missing.empty()) draw_symbol_sprites(document, keys, missing, folder, cache, hrefs);
  return with_sprites(document, keys, hrefs);
}

std::string with_drawn_text_sprites(std::string document, ImageFolder& folder, SpriteSet& cache) {
  const std::vector<TextSpriteKey> keys = text_sprite_keys(document);
  if (keys.empty()) return document;
  std::vector<TextSprite> sprites(keys.size());
  std::vector<size_t> missing;
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::optional<CachedSprite> cached = find_sprite(cache, cache_name(keys[k]));
    // Any entry counts as found here, one without a PNG included.
    if (!cached) {
      missing.push_back(k);
      continue;
    }
    if (!cached->png) continue;  // stays text
    std::string name = sprite_file("text-sprite-", k);
    if (folder.write(name, *cached->png))
      sprites[k] = TextSprite{std::move(name), cached->left, cached->top, cached->width, cached->height};
  }
  if (!missing.empty()) draw_text_sprites(document, keys, missing, folder, cache, sprites);
  return with_text_sprites(document, keys, sprites);
}

}  // namespace vorlia
