#pragma once

#include <librsvg/rsvg.h>

#include <expected>
#include <string>
#include <string_view>

#include "raster/glib_ref.hpp"
#include "raster/raster.hpp"

namespace vorlia {

// The document as librsvg reads it; its images resolve against `base_file`.
std::expected<GObjectRef<RsvgHandle>, RasterError> parse_document(std::string_view document,
                                                                  const std::string& base_file);

RasterError render_error(std::string_view what, const GErrorRef& error);

}  // namespace vorlia
