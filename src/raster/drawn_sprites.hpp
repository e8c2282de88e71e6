#pragma once

#include <string>

#include "raster/image_folder.hpp"
#include "raster/sprite_cache.hpp"

namespace vorlia {

// The document with its whole-pixel symbol uses drawn from sprites (see
// sprite_keys), each a bitmap in the folder, taken from `cache` or drawn
// once and kept there; as it was where they cannot be.
std::string with_drawn_sprites(std::string document, ImageFolder& folder, SpriteSet& cache);

// The same for the labels that text_sprite_keys finds.
std::string with_drawn_text_sprites(std::string document, ImageFolder& folder, SpriteSet& cache);

}  // namespace vorlia
