#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorlia {

// An image the rasteriser draws through a symbol: the address it reads it
// from and the image's own size, which the symbol needs to fit it as an
// image element would.
struct SymbolImage {
  std::string href;
  double width = 0.0;
  double height = 0.0;
};

// The address of every image element of a drawing, as written (escaped),
// each once, in order of first use.
std::vector<std::string_view> image_addresses(std::string_view svg);

// The copy of a drawing that the rasteriser reads. The image elements whose
// address is `addresses[k]` show `images[k]`, through a symbol defined once,
// or are left out when it is empty. The gradient stop colours that the style
// sheet sets as custom properties, which the rasteriser does not read, are
// written in place.
std::string raster_document(std::string_view svg, std::span<const std::string_view> addresses,
                            std::span<const std::optional<SymbolImage>> images);

// A drawing cut into documents of a few segments each, for drawing one
// after another onto the same page: every part holds the root element and
// the definitions, the first one also the header band, and each part
// segments of at most `part_bytes` in all (or a single larger one).
std::vector<std::string> document_parts(std::string_view document, size_t part_bytes);

// The value the style sheet's last rule for `selector` gives `property`
// (selectors compared as written, comments and !important ignored).
std::optional<std::string> style_property(std::string_view css, std::string_view selector, std::string_view property);

}  // namespace vorlia
