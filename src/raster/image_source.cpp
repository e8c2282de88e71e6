/*
 * Turns image addresses and bytes into what the rasteriser draws. local_file_path reads a plain
 * path or a file: URL as a path, read_image_file reads that file without blocking, and load_image
 * accepts a bitmap whose header fits the role's limits or redraws SVG as a PNG whose size a cost
 * budget limits. Every step gives nullopt rather than an error.
 */
#include "raster/image_source.hpp"

#include <fcntl.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "raster/bitmap_header.hpp"
#include "raster/glib_ref.hpp"
#include "raster/svg_image_check.hpp"
#include "text/file_descriptor.hpp"

namespace vorlia {

namespace {

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "scheme:" at the front; one letter before the colon is not a scheme.
std::optional<std::string_view> scheme_of(std::string_view address) {
  size_t colon = address.find(':');
  // A colon at index 0 or 1 gives no scheme, so "C:/pics/a.png" is treated as a plain path.
  if (colon == std::string_view::npos || colon < 2) return std::nullopt;
  char first = address[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return std::nullopt;
  for (size_t i = 1; i < colon; ++i)
    if (!is_scheme_character(address[i])) return std::nullopt;
  return address.substr(0, colon);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool within_limits(const BitmapHeader& header, ImageRole role) {
  const uint64_t max_pixels = role == ImageRole::note ? kMaxNoteImagePixels : kMaxJacketPixels;
  return header.largest_side <= kMaxImageSide && header.largest_pixels <= max_pixels && header.scans <= kMaxJpegScans;
}

// Largest side of the bitmap an SVG image becomes.
constexpr double kMaxSvgBitmapSide = 1024.0;
// Bitmap pixels per unit of a small SVG image, so that it stays sharp when
// a drawing scales it up.
constexpr double kSvgBitmapScale = 4.0;
// Elements drawn times bitmap pixels: an image of many elements is drawn
// into a smaller bitmap, so that none takes more than a moment.
constexpr double kSvgWorkBudget = double(uint64_t(1) << 31);

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) noexcept {
  try {
    // Cairo calls this for each chunk; a failed append must not throw into C, so it returns
    // NO_MEMORY and the PNG write fails.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// An SVG image goes in as a PNG: the rasteriser draws an SVG image into a
// bitmap of its size on the page, which for a stretched note middle passes
// what a bitmap can hold.
std::optional<LoadedImage> load_svg(std::string_view bytes) {
  const std::optional<SvgImageCost> cost = svg_image_cost(bytes);
  if (!cost) return std::nullopt;
  GErrorRef error;
  GObjectRef<RsvgHandle> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), error.out()));
  if (!handle) return std::nullopt;
  LoadedImage image;
  gdouble width = 0.0;
  gdouble height = 0.0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
    image.width = width;
    image.height = height;
  } else {
    gboolean has_width = FALSE;
    gboolean has_height = FALSE;
    gboolean has_viewbox = FALSE;
    RsvgLength unused_width;
    RsvgLength unused_height;
    RsvgRectangle viewbox;
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_width, &unused_width, &has_height, &unused_height,
                                         &has_viewbox, &viewbox);
    // Without an intrinsic pixel size or a viewBox there is nothing to scale from, so the image is
    // refused.
    if (!has_viewbox) return std::nullopt;
    image.width = viewbox.width;
    image.height = viewbox.height;
  }
  // Written as a negated conjunction so that NaN sizes are refused as well.
  if (!(image.width > 0.0 && image.height > 0.0 && image.width < 1e9 && image.height < 1e9)) return std::nullopt;
  // The scale is the smallest of 4, 1024 over the longer side, and the square root of budget /
  // (elements × area). For example, 100×50 with 1000 elements gives 4, 10.24 and about 20.7, so
  // scale 4 and a 400×200 bitmap; 2000×1000 gives 0.512 and a 1024×512 bitmap.
  const double area_scale =
      std::sqrt(kSvgWorkBudget / double(std::max<uint64_t>(cost->elements, 1)) / (image.width * image.height));
  const double scale = std::min({kSvgBitmapScale, kMaxSvgBitmapSide / std::max(image.width, image.height), area_scale});
  const int bitmap_width = std::max(1, int(std::lround(image.width * scale)));
  const int bitmap_height = std::max(1, int(std::lround(image.height * scale)));
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap_width, bitmap_height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    CairoContext context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, double(bitmap_width), double(bitmap_height)};
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, nullptr)) return std::nullopt;
  }
  if (cairo_surface_write_to_png_stream(surface.get(), append_png_bytes, &image.bytes) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  image.extension = "png";
  return image;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view text, size_t max_bytes) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Checked before each append, so a result of exactly max_bytes is returned, but nothing is
    // returned once input remains at that size.
    if (out.size() >= max_bytes) return std::nullopt;
    // The size test makes sure two characters follow: "%41" gives 'A', while "%4G" or a trailing
    // "%4" is copied as it stands.
    if (text[i] == '%' && text.size() - i > 2 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<std::string> local_file_path(std::string_view address) {
  std::optional<std::string_view> scheme = scheme_of(address);
  // With no scheme the address is taken as a path exactly as written, with no decoding; an empty
  // address gives nothing.
  if (!scheme) return address.empty() ? std::nullopt : std::optional<std::string>(address);
  if (!equal_ignoring_case(*scheme, "file")) return std::nullopt;
  std::string_view rest = address.substr(scheme->size() + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equal_ignoring_case(host, "localhost")) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // Query and fragment are cut before decoding, so an encoded %3F stays part of the file name.
  if (size_t end = rest.find_first_of("?#"); end != std::string_view::npos) rest = rest.substr(0, end);
  // Decoding never lengthens text, so with max_bytes equal to the input size the optional always
  // holds a value.
  std::string path = *percent_decoded(rest, rest.size());
  // A NUL from "%00" is refused, since c_str would cut the path there.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::optional<std::string> read_image_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::nullopt;
  struct stat status{};
  // Checked on the open descriptor, so the type and size are those of the file actually being
  // read.
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
      uint64_t(status.st_size) > kMaxImageFileBytes)
    return std::nullopt;
  std::string bytes(size_t(status.st_size), '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    // End of file or a read error stops the loop, and the bytes read so far are returned after the
    // resize below.
    if (got <= 0) break;
    filled += size_t(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<LoadedImage> load_image(std::string_view bytes, ImageRole role) {
  if (auto header = bitmap_header(bytes)) {
    if (!within_limits(*header, role)) return std::nullopt;
    return LoadedImage{std::string(bytes), header->extension, double(header->width), double(header->height)};
  }
  if (bytes.find("<svg") != std::string_view::npos) return load_svg(bytes);
  return std::nullopt;
}

}  // namespace vorlia
