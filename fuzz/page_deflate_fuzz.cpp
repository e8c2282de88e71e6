// Page encoder: the input stands for a page's filtered rows, once as it is
// and once with each byte below 4 grown into a run of zero (as the empty
// stretches of a page are), up to 1 MiB. Each zlib stream must read back,
// through another implementation, as exactly those bytes.

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_checks.hpp"
#include "raster/page_deflate.hpp"

namespace {

using namespace vorlia;

constexpr size_t kMaxGrownBytes = size_t(1) << 20;
constexpr size_t kZerosPerStep = 700;

struct DecompressorRelease {
  void operator()(libdeflate_decompressor* decompressor) const noexcept { libdeflate_free_decompressor(decompressor); }
};

void check_round_trip(std::span<const unsigned char> rows) {
  std::string stream;
  append_page_zlib(stream, rows);
  static const std::unique_ptr<libdeflate_decompressor, DecompressorRelease> decompressor(
      libdeflate_alloc_decompressor());
  std::vector<unsigned char> back(rows.size());
  size_t read = 0;
  size_t written = 0;
  const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(),
                                                                 back.data(), back.size(), &read, &written);
  fuzz::require(result == LIBDEFLATE_SUCCESS && read == stream.size() && written == rows.size(),
                "the stream does not read back whole");
  fuzz::require(std::equal(back.begin(), back.end(), rows.begin()), "the stream reads back other bytes");
  // Stored blocks bound what any input may cost.
  fuzz::require(stream.size() <= rows.size() + 5 * (rows.size() / 65535 + 1) + 64, "the stream outgrew its rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::kMaxInputBytes) return 0;
  const std::span<const unsigned char> input(data, size);
  check_round_trip(input);
  std::vector<unsigned char> grown;
  for (unsigned char byte : input) {
    if (byte < 4)
      grown.insert(grown.end(), std::min(kZerosPerStep * (byte + 1), kMaxGrownBytes - grown.size()), 0);
    else if (grown.size() < kMaxGrownBytes)
      grown.push_back(byte);
  }
  check_round_trip(grown);
  return 0;
}
