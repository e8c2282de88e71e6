/*
 * Checks append_page_zlib by appending its zlib stream after existing text and reading it back
 * with libdeflate, a separate decoder, over inputs chosen for their edge cases: empty input,
 * single bytes, millions of zeros, runs of every length, incompressible noise, back-references
 * around the deflate window, and synthetic page rows. A second test bounds the output size,
 * requiring page rows to shrink below a tenth and noise to grow by no more than a tenth of a
 * percent plus 64 bytes.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/page_deflate.hpp"

namespace vorlia {
namespace {

using Bytes = std::vector<unsigned char>;

struct DecompressorRelease {
  // Lets unique_ptr free the decompressor on every return path of inflated.
  void operator()(libdeflate_decompressor* decompressor) const noexcept { libdeflate_free_decompressor(decompressor); }
};

// The bytes a zlib stream holds, read by another implementation; empty
// with `ok` false when it is not a whole, valid stream of `size` bytes.
Bytes inflated(const std::string& stream, size_t size, bool& ok) {
  std::unique_ptr<libdeflate_decompressor, DecompressorRelease> decompressor(libdeflate_alloc_decompressor());
  Bytes out(size);
  size_t read = 0;
  size_t written = 0;
  // Success needs the library's own result, the whole stream consumed so no trailing bytes pass,
  // and exactly `size` bytes written; `out` is sized to `size`, so a stream holding more than that
  // cannot succeed.
  ok = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(), out.data(), out.size(), &read,
                                     &written) == LIBDEFLATE_SUCCESS &&
       read == stream.size() && written == size;
  return out;
}

// Rows of a page: a filter byte, then mostly zero with short marks that
// repeat across the page and now and then a stretch of noise.
Bytes page_rows(size_t width, size_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes mark(40);
  for (unsigned char& byte : mark) byte = static_cast<unsigned char>(random());
  Bytes rows;
  for (size_t y = 0; y < height; ++y) {
    rows.push_back(2);
    Bytes row(width, 0);
    // Marks start at an offset of 0 to 96 and then step 200 to 3199 bytes; the loop stops before a
    // mark would run past the row's end.
    for (size_t x = random() % 97; x + mark.size() < width; x += 200 + random() % 3000)
      std::copy(mark.begin(), mark.end(), row.begin() + ptrdiff_t(x));
    // Rows 3, 20, 37 and so on have their first quarter overwritten with noise.
    if (y % 17 == 3)
      for (size_t x = 0; x < width / 4; ++x) row[x] = static_cast<unsigned char>(random());
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

Bytes noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

struct StreamRow {
  const char* what;
  Bytes rows;
};

TEST(PageDeflate, EveryStreamReadsBackAsItsRows) {
  Bytes runs_at_every_length;
  // Zero runs of length 0 through 599, each led by a marker of 1 to 255 (run % 255 + 1 is never
  // zero), so neighbouring runs never merge.
  for (size_t run = 0; run < 600; ++run) {
    runs_at_every_length.push_back(static_cast<unsigned char>(run % 255 + 1));
    runs_at_every_length.insert(runs_at_every_length.end(), run, 0);
  }
  Bytes far_copies = noise(100000, 7);
  std::copy_n(far_copies.begin(), 5000, far_copies.begin() + 40000);          // 35,000 back: past the window
  // 82768 - 50000 = 32768, the largest distance a deflate back-reference can reach.
  std::copy_n(far_copies.begin() + 50000, 5000, far_copies.begin() + 82768);  // just inside it
  const StreamRow rows[] = {
      {"nothing", {}},
      {"one byte", {7}},
      {"a single zero", {0}},
      {"zeros", Bytes(5'000'000, 0)},
      {"runs of every length", runs_at_every_length},
      {"noise, which is stored", noise(300'000, 1)},
      {"copies near and far", far_copies},
      {"a page", page_rows(6000, 300, 3)},
      {"a narrow page", page_rows(50, 4000, 4)},
  };
  for (const StreamRow& row : rows) {
    // The prefix shows the function appends rather than replacing; the six prefix bytes are
    // stripped before decoding.
    std::string stream = "prefix";
    append_page_zlib(stream, row.rows);
    ASSERT_EQ(stream.substr(0, 6), "prefix") << row.what;
    bool ok = false;
    EXPECT_EQ(inflated(stream.substr(6), row.rows.size(), ok), row.rows) << row.what;
    EXPECT_TRUE(ok) << row.what;
  }
}

TEST(PageDeflate, PagesPackAndNoiseCostsLittleMoreThanItsBytes) {
  const Bytes page = page_rows(6000, 300, 5);
  std::string packed;
  append_page_zlib(packed, page);
  // 300 rows of 6001 bytes make 1,800,300 bytes, so the stream must stay under 180,030.
  EXPECT_LT(packed.size(), page.size() / 10);

  const Bytes random = noise(1'000'000, 6);
  std::string stored;
  append_page_zlib(stored, random);
  // For 1,000,000 bytes of noise the bound is 1,001,064 bytes.
  EXPECT_LT(stored.size(), random.size() + random.size() / 1000 + 64);
}

}  // namespace
}  // namespace vorlia
