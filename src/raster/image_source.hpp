#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "raster/raster_document.hpp"

namespace vorlia {

/// The file an image address names when it is a local path or a file: URL;
/// nothing for an address with any other scheme (http:, data:, ...).
std::optional<std::string> local_file_path(std::string_view address);

/// Note images and jackets are small; a larger file, or anything that is not
/// a regular file (a FIFO, a device), is not read.
inline constexpr size_t kMaxImageFileBytes = size_t(32) << 20;

/// The bytes of a regular file of at most kMaxImageFileBytes.
std::optional<std::string> read_image_file(const std::string& path);

/// PNG, JPEG, GIF, WebP or SVG bytes as an embedded image, once the decoder
/// has read them; nothing when they are not an image it can read.
std::optional<EmbeddedImage> embed_image(std::string_view bytes);

}  // namespace vorlia
