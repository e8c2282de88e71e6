/*
 * Compresses pixels in cairo's layout into a JPEG string through the TurboJPEG 3 API. The encoder
 * handle and the output buffer are each held by a unique_ptr whose deleter calls the matching tj3
 * release, so every return frees them. Library failures come back as encode_failed errors that
 * carry the library's message.
 */
#include <turbojpeg.h>

#include <bit>
#include <memory>

#include "raster/image_encoders.hpp"

namespace vorlia {

namespace {

struct TurboRelease {
  void operator()(void* handle) const noexcept { tj3Destroy(handle); }
};
struct BufferRelease {
  void operator()(unsigned char* buffer) const noexcept { tj3Free(buffer); }
};

RasterError jpeg_error(tjhandle handle) {
  std::string text = "JPEG encoding failed: ";
  text += tj3GetErrorStr(handle);
  return RasterError{ErrorKind::encode_failed, std::move(text)};
}

}  // namespace

std::expected<std::string, RasterError> encode_jpeg(const Pixels& pixels, int quality) {
  std::unique_ptr<void, TurboRelease> handle(tj3Init(TJINIT_COMPRESS));
  if (!handle) return std::unexpected(RasterError{ErrorKind::encode_failed, "JPEG encoding failed: no encoder"});
  if (tj3Set(handle.get(), TJPARAM_QUALITY, quality) != 0 || tj3Set(handle.get(), TJPARAM_SUBSAMP, TJSAMP_420) != 0)
    return std::unexpected(jpeg_error(handle.get()));
  // A native 0xAARRGGBB word sits in memory as B,G,R,X on little-endian machines and as X,R,G,B on
  // big-endian ones, and the X byte is ignored.
  constexpr int kFormat = std::endian::native == std::endian::little ? TJPF_BGRX : TJPF_XRGB;
  unsigned char* buffer = nullptr;
  size_t size = 0;
  const int failed = tj3Compress8(handle.get(), pixels.data, pixels.width, pixels.stride, pixels.height, kFormat,
                                  &buffer, &size);
  // Taken before the failure check, so a buffer the library allocated is freed even when
  // compression fails.
  std::unique_ptr<unsigned char, BufferRelease> owned(buffer);
  if (failed != 0) return std::unexpected(jpeg_error(handle.get()));
  return std::string(reinterpret_cast<const char*>(buffer), size);
}

}  // namespace vorlia
