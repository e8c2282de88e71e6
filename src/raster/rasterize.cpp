#include <librsvg/rsvg.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>

#include "drawing/escape_xml.hpp"
#include "drawing/note_images.hpp"
#include "raster/attribute_scan.hpp"
#include "raster/data_uri.hpp"
#include "raster/drawn_sprites.hpp"
#include "raster/font_files.hpp"
#include "raster/fonts.hpp"
#include "raster/glib_ref.hpp"
#include "raster/image_encoders.hpp"
#include "raster/image_folder.hpp"
#include "raster/image_source.hpp"
#include "raster/note_art.hpp"
#include "raster/page_pool.hpp"
#include "raster/raster.hpp"
#include "raster/raster_document.hpp"
#include "raster/rsvg_document.hpp"
#include "raster/sprite_cache.hpp"
#include "raster/xml_text.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

struct PageSize {
  int64_t width = 0;
  int64_t height = 0;
};

std::optional<int64_t> attribute_number(std::string_view tag, std::string_view name) {
  size_t at = tag.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = tag.data() + at + name.size();
  int64_t value = 0;
  auto [end, error] = std::from_chars(begin, tag.data() + tag.size(), value);
  if (error != std::errc() || end == begin || *end != '"') return std::nullopt;
  return value;
}

// The drawing's root element carries the page size as whole pixels.
std::optional<PageSize> page_size(std::string_view svg) {
  if (!svg.starts_with("<svg ")) return std::nullopt;
  std::string_view tag = svg.substr(0, svg.find('>'));
  auto width = attribute_number(tag, " width=\"");
  auto height = attribute_number(tag, " height=\"");
  if (!width || !height) return std::nullopt;
  return PageSize{*width, *height};
}

RasterError too_large(PageSize page) {
  std::string text = "drawing of ";
  append_int(text, page.width);
  text += " x ";
  append_int(text, page.height);
  text += " pixels is too large to rasterise (at most ";
  append_int(text, kMaxRasterSide);
  text += " pixels a side and ";
  append_int(text, kMaxRasterPixels);
  text += " pixels in all)";
  return RasterError{ErrorKind::image_too_large, std::move(text)};
}

// The built-in art, decoded once per process.
const std::optional<LoadedImage>& builtin_image(size_t index) {
  static const auto images = [] {
    std::array<std::optional<LoadedImage>, kNoteImageNames.size()> table;
    for (size_t k = 0; k < table.size(); ++k)
      table[k] = load_image(builtin_note_art(kNoteImageNames[k]), ImageRole::note);
    return table;
  }();
  return images[index];
}

// The note image an address names: note_host, "/", a note image name, ".",
// the extension, compared as the drawing escaped them.
std::optional<size_t> note_image_index(std::string_view address, const RasterRequest& request) {
  std::string prefix;
  append_xml_attribute(prefix, request.note_host);
  prefix += '/';
  std::string suffix = ".";
  append_xml_attribute(suffix, request.note_asset_extension);
  if (!address.starts_with(prefix) || !address.ends_with(suffix) || address.size() < prefix.size() + suffix.size())
    return std::nullopt;
  std::string_view name = address.substr(prefix.size(), address.size() - prefix.size() - suffix.size());
  auto found = std::ranges::find(kNoteImageNames, name);
  if (found == kNoteImageNames.end()) return std::nullopt;
  return size_t(found - kNoteImageNames.begin());
}

void notice(const RasterRequest& request, std::string text) {
  if (request.notices != nullptr && std::ranges::find(*request.notices, text) == request.notices->end())
    request.notices->push_back(std::move(text));
}

// An address in quotes, cut short: a data: address may run to megabytes,
// and only its start tells the reader which one it is.
std::string quoted(std::string_view address) {
  const size_t shown = is_data_address(address) ? 60 : 1024;
  std::string text = "'";
  if (address.size() <= shown) {
    text += address;
  } else {
    size_t end = shown;
    while (end > 0 && (static_cast<unsigned char>(address[end]) & 0xC0) == 0x80) --end;
    text += address.substr(0, end);
    text += "...";
  }
  text += '\'';
  return text;
}

bool exists(const std::string& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
}

bool is_folder(const std::string& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A note image that cannot be read, or is refused, falls back to the
// built-in art; any other image (the jacket) is left out. A note address
// under a data: host is the host's payload with a name glued on, never an
// image of its own, so it is not decoded.
// Missing note files are named together, once, by images_in.
std::optional<LoadedImage> resolve_image(std::string_view address, const RasterRequest& request,
                                         std::vector<size_t>& missing_notes) {
  const std::optional<size_t> note = note_image_index(address, request);
  const std::string unescaped = unescape_xml(address);
  const std::string_view outcome = note ? ": the built-in art is drawn instead" : ": left out";
  const std::string what = std::string(note ? "note image " : "jacket ") + quoted(unescaped);
  std::optional<std::string> bytes;
  if (auto path = local_file_path(unescaped)) {
    bytes = read_image_file(*path);
    if (!bytes) {
      const std::optional<std::string> folder = note ? local_file_path(request.note_host) : std::nullopt;
      if (folder && !is_folder(*folder))
        notice(request, "note folder " + quoted(request.note_host) + " does not exist: the built-in art is drawn");
      else if (note && !exists(*path))
        missing_notes.push_back(*note);
      else
        notice(request, what + (exists(*path) ? " is not a regular file of at most 32 MiB" : " does not exist") +
                            std::string(outcome));
    }
  } else if (note) {
    if (is_data_address(request.note_host))
      notice(request, "note_host " + quoted(request.note_host) +
                          " is a data: address, which holds no note images: the built-in art is drawn");
  } else {
    bytes = data_uri_bytes(unescaped);
    if (!bytes && is_data_address(unescaped)) notice(request, what + " does not decode" + std::string(outcome));
  }
  if (bytes) {
    if (auto image = load_image(*bytes, note ? ImageRole::note : ImageRole::jacket)) return image;
    notice(request, what + " is not an image, or is past the image limits" + std::string(outcome));
  }
  if (note) return builtin_image(*note);
  return std::nullopt;
}

// What the images are, for the sprite cache: each one's name, size and
// bytes, appended to `record`; nothing once they pass what a source of the
// cache may hold.
void record_image(std::optional<std::string>& record, std::string_view name, std::string_view bytes) {
  if (!record) return;
  if (record->size() + name.size() + bytes.size() + 24 > kMaxCachedSourceBytes) {
    record.reset();
    return;
  }
  *record += name;
  *record += '\n';
  append_int(*record, int64_t(bytes.size()));
  *record += '\n';
  *record += bytes;
}

// The images, written into the folder, as symbols can show them.
std::vector<std::optional<SymbolImage>> images_in(ImageFolder& folder, std::span<const std::string_view> addresses,
                                                  const RasterRequest& request, std::optional<std::string>& record) {
  std::vector<std::optional<SymbolImage>> images;
  images.reserve(addresses.size());
  std::vector<size_t> missing_notes;
  for (size_t k = 0; k < addresses.size(); ++k) {
    std::optional<LoadedImage> image = resolve_image(addresses[k], request, missing_notes);
    std::string name;
    if (image) {
      append_int(name, int64_t(k));
      name += '.';
      name += image->extension;
    }
    if (image && folder.write(name, image->bytes)) {
      record_image(record, name, image->bytes);
      images.push_back(SymbolImage{std::move(name), image->width, image->height});
    } else {
      images.push_back(std::nullopt);
    }
  }
  if (!missing_notes.empty()) {
    std::ranges::sort(missing_notes);
    std::string text = "note images";
    for (size_t index : std::span(missing_notes.begin(), std::ranges::unique(missing_notes).begin())) {
      text += index == missing_notes.front() ? " " : ", ";
      text += kNoteImageNames[index];
      text += '.';
      text += request.note_asset_extension;
    }
    notice(request, text + " are not in " + quoted(request.note_host) + ": the built-in art is drawn instead");
  }
  return images;
}

// The cache's sprites for a page: those drawn from the same definitions,
// images and fonts. A page whose images are too large to compare gets an
// empty set that keeps nothing.
std::shared_ptr<SpriteSet> page_sprites(std::string_view document, const std::optional<std::string>& images,
                                        uint64_t fonts) {
  const std::optional<std::string_view> definitions = definitions_of(document);
  if (!images || !definitions) return std::make_shared<SpriteSet>();
  std::string source(*definitions);
  source += '\0';
  source += *images;
  source += '\0';
  append_int(source, int64_t(fonts));
  return sprite_set(source);
}

}  // namespace

int jpeg_quality_of(uint8_t requested) noexcept { return std::clamp<int>(requested, 1, 100); }

std::expected<RasterPixels, RasterError> rasterize_pixels(std::string_view svg, const RasterRequest& request) {
  const std::optional<PageSize> page = page_size(svg);
  if (!page) return std::unexpected(RasterError{ErrorKind::render_failed, "the document has no page size"});
  if (page->width < 1 || page->height < 1 || page->width > kMaxRasterSide || page->height > kMaxRasterSide ||
      page->width * page->height > kMaxRasterPixels)
    return std::unexpected(too_large(*page));

  const SkippedFonts skipped = register_fonts(request.font_paths, request.font_dirs);
  for (std::string_view path : skipped.files)
    notice(request,
           "font file " + quoted(path) +
               (exists(std::string(path)) ? " is not a regular file outside /proc, /sys and /dev" : " does not exist") +
               ": skipped");
  for (std::string_view dir : skipped.folders)
    notice(request, "font folder " + quoted(dir) + " does not exist: skipped");
  register_fallback_font();
  const uint64_t fonts = refresh_thread_fonts();

  // The rasteriser reads images from this folder only, and only those written there.
  ImageFolder folder;
  if (!folder.ok())
    return std::unexpected(RasterError{ErrorKind::render_failed,
                                       "failed to rasterise the drawing: no temporary "
                                       "folder for its images"});
  std::vector<std::string> parts = [&] {
    const std::vector<std::string_view> addresses = image_addresses(svg);
    std::optional<std::string> images = std::string();
    std::string document = raster_document(svg, addresses, images_in(folder, addresses, request, images));
    const std::shared_ptr<SpriteSet> sprites = page_sprites(document, images, fonts);
    document = with_drawn_sprites(std::move(document), folder, *sprites);
    return document_parts(with_drawn_text_sprites(std::move(document), folder, *sprites), request.part_bytes);
  }();

  // The pixels are ours and outlive the surface, so that a caller can keep
  // them without a copy. ARGB32 rather than RGB24: cairo leaves RGB24's
  // fourth byte undefined, and over an opaque page every alpha stays 0xFF.
  RasterPixels pixels{PageMemory(), int(page->width), int(page->height), 0};
  pixels.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixels.width);
  // White from the start, as the page's background.
  pixels.data = white_page(size_t(pixels.stride) * size_t(pixels.height));
  if (!pixels.data)
    return std::unexpected(RasterError{ErrorKind::render_failed, std::string("failed to rasterise the drawing: ") +
                                                                     cairo_status_to_string(CAIRO_STATUS_NO_MEMORY)});
  CairoSurface surface(cairo_image_surface_create_for_data(pixels.data.get(), CAIRO_FORMAT_ARGB32, pixels.width,
                                                           pixels.height, pixels.stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return std::unexpected(
        RasterError{ErrorKind::render_failed, std::string("failed to rasterise the drawing: ") +
                                                  cairo_status_to_string(cairo_surface_status(surface.get()))});
  {
    CairoContext context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, double(pixels.width), double(pixels.height)};
    for (std::string& part : parts) {
      std::expected<GObjectRef<RsvgHandle>, RasterError> handle = parse_document(part, folder.base_file());
      std::string().swap(part);
      if (!handle) return std::unexpected(std::move(handle.error()));
      GErrorRef error;
      if (!rsvg_handle_render_document(handle->get(), context.get(), &viewport, error.out()))
        return std::unexpected(render_error("the document was not drawn", error));
    }
  }
  cairo_surface_finish(surface.get());
  return pixels;
}

std::expected<std::string, RasterError> rasterize(std::string_view svg, const RasterRequest& request) {
  std::expected<RasterPixels, RasterError> page = rasterize_pixels(svg, request);
  if (!page) return std::unexpected(std::move(page.error()));
  std::expected<std::string, RasterError> image =
      request.format == RasterFormat::jpeg
          ? encode_jpeg(Pixels{page->data.get(), page->width, page->height, page->stride}, request.jpeg_quality)
          : encode_png(*page);
  return_page(std::move(page->data));
  return image;
}

}  // namespace vorlia
