#include "raster/rsvg_document.hpp"

#include <gio/gio.h>

namespace vorlia {

std::expected<GObjectRef<RsvgHandle>, RasterError> parse_document(std::string_view document,
                                                                  const std::string& base_file) {
  GObjectRef<GInputStream> stream(
      g_memory_input_stream_new_from_data(document.data(), gssize(document.size()), nullptr));
  GObjectRef<GFile> base(g_file_new_for_path(base_file.c_str()));
  GErrorRef error;
  // The document is ours, its only large attribute values the embedded
  // images, so the XML parser's size limits need not apply.
  GObjectRef<RsvgHandle> handle(
      rsvg_handle_new_from_stream_sync(stream.get(), base.get(), RSVG_HANDLE_FLAG_UNLIMITED, nullptr, error.out()));
  if (!handle) return std::unexpected(render_error("the document was not read", error));
  return handle;
}

RasterError render_error(std::string_view what, const GErrorRef& error) {
  std::string text = "failed to rasterise the drawing: ";
  text += what;
  text += ": ";
  text += error.message();
  return RasterError{ErrorKind::render_failed, std::move(text)};
}

}  // namespace vorlia
