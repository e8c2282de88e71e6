/*
 * Validates and measures UTF-8, and provides the vector loops that the header's decoder uses for
 * ASCII runs. add_utf8_extent skips ASCII in blocks of 64, 16 and 8 bytes, then checks one
 * multi-byte sequence at a time for truncation, bad continuations, overlong forms, surrogates and
 * values past U+10FFFF. widen_ascii_blocks uses AVX2 when the processor reports it at startup,
 * then finishes with SSE2. Each stage stops before the first block that holds a byte of 0x80 or
 * above.
 */
#include "text/utf8.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlia {

namespace {

// One high bit per byte, so a word ANDed with it is nonzero when any of its eight bytes is 0x80 or
// above.
constexpr uint64_t kHighBits = 0x8080808080808080u;

#if defined(__SSE2__)
// Stores only whole 16-byte blocks that are all ASCII. movemask gathers the eight sign bits, so a
// block with any high byte ends the loop unstored, and a tail under 16 bytes is left to the
// caller.
template <size_t kUnitBytes>
size_t widen_sse2(const uint8_t* at, const uint8_t* end, void* out) noexcept {
  size_t done = 0;
  const __m128i zero = _mm_setzero_si128();
  while (end - at - std::ptrdiff_t(done) >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + done));
    if (_mm_movemask_epi8(bytes) != 0) break;
    auto* to = reinterpret_cast<__m128i*>(static_cast<char*>(out) + done * kUnitBytes);
    if constexpr (kUnitBytes == 1) {
      _mm_storeu_si128(to, bytes);
    } else if constexpr (kUnitBytes == 2) {
      // Interleaving with zero gives each byte a zero high byte, turning 16 bytes into two stores
      // of eight 16-bit units.
      _mm_storeu_si128(to, _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi8(bytes, zero));
    } else {
      // For 4-byte units the bytes are widened twice, to 16 and then to 32 bits, giving four
      // stores of four units each.
      const __m128i low = _mm_unpacklo_epi8(bytes, zero);
      const __m128i high = _mm_unpackhi_epi8(bytes, zero);
      _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
      _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
      _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
    }
    done += 16;
  }
  return done;
}
#endif

#if defined(__x86_64__)
// A document's str outgrows the core's own caches, where the wider stores
// write it about a quarter faster than 16-byte ones.
template <size_t kUnitBytes>
[[gnu::target("avx2")]] size_t widen_avx2(const uint8_t* at, const uint8_t* end, void* out) noexcept {
  size_t done = 0;
  while (end - at - std::ptrdiff_t(done) >= 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + done));
    if (_mm256_movemask_epi8(bytes) != 0) break;
    auto* to = reinterpret_cast<__m256i*>(static_cast<char*>(out) + done * kUnitBytes);
    if constexpr (kUnitBytes == 1) {
      _mm256_storeu_si256(to, bytes);
    } else if constexpr (kUnitBytes == 2) {
      // Each 128-bit half is zero-extended into sixteen 16-bit units.
      _mm256_storeu_si256(to, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
      _mm256_storeu_si256(to + 1, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
    } else {
      const __m128i low = _mm256_castsi256_si128(bytes);
      const __m128i high = _mm256_extracti128_si256(bytes, 1);
      _mm256_storeu_si256(to, _mm256_cvtepu8_epi32(low));
      // Shifting right by 8 bytes brings each half's upper eight bytes into the low eight, which
      // is all cvtepu8_epi32 reads.
      _mm256_storeu_si256(to + 1, _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)));
      _mm256_storeu_si256(to + 2, _mm256_cvtepu8_epi32(high));
      _mm256_storeu_si256(to + 3, _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)));
    }
    done += 32;
  }
  return done;
}

// Evaluated once during static initialisation; __builtin_cpu_init has to run first there for
// __builtin_cpu_supports to answer.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

namespace utf8_detail {

template <size_t kUnitBytes>
size_t widen_ascii_blocks(const uint8_t* at, const uint8_t* end, void* out) noexcept {
  size_t done = 0;
#if defined(__x86_64__)
  // When AVX2 stops at a 32-byte block with a high byte in its second half, SSE2 can still copy
  // that block's first 16 bytes.
  if (kHasAvx2) done = widen_avx2<kUnitBytes>(at, end, out);
#endif
#if defined(__SSE2__)
  done += widen_sse2<kUnitBytes>(at + done, end, static_cast<char*>(out) + done * kUnitBytes);
#endif
  return done;
}

// Instantiations for units of one, two and four bytes, matching the extern declarations in the
// header.
template size_t widen_ascii_blocks<1>(const uint8_t*, const uint8_t*, void*) noexcept;
template size_t widen_ascii_blocks<2>(const uint8_t*, const uint8_t*, void*) noexcept;
template size_t widen_ascii_blocks<4>(const uint8_t*, const uint8_t*, void*) noexcept;

}  // namespace utf8_detail

bool add_utf8_extent(Utf8Extent& extent, std::string_view bytes) noexcept {
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = at + bytes.size();
  size_t characters = 0;
  // Counts build up in locals and reach `extent` only after the whole input checks out, so a false
  // return leaves the extent unchanged.
  char32_t widest = extent.widest;
  while (at < end) {
    // ASCII runs, in blocks; they never widen past 0x7F, so `widest` need
    // not see them. Four loads share one test, the bulk of a document.
#if defined(__SSE2__)
    while (end - at >= 64) {
      const auto* block = reinterpret_cast<const __m128i*>(at);
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      // The four blocks are ORed together, so one movemask tests all 64 bytes; on a hit, the
      // 16-byte loop finds which block holds the high byte.
      if (_mm_movemask_epi8(any) != 0) break;
      at += 64;
      characters += 64;
    }
    while (end - at >= 16) {
      if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))) != 0) break;
      at += 16;
      characters += 16;
    }
#endif
    while (end - at >= 8) {
      uint64_t word;
      // memcpy reads eight bytes at any alignment.
      std::memcpy(&word, at, 8);
      if (word & kHighBits) break;
      at += 8;
      characters += 8;
    }
    if (at == end) break;
    const uint8_t lead = *at;
    if (lead < 0x80) {
      ++at;
      ++characters;
      widest = std::max<char32_t>(widest, lead);
      continue;
    }
    size_t length;
    char32_t minimum;
    char32_t code;
    // The lead byte gives the length, the smallest code point allowed at that length, and the
    // payload bits. Continuation bytes and leads of 0xF8 and above used as leads are rejected.
    if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of this input fails, even if the next call would complete it.
    if (size_t(end - at) < length) return false;
    for (size_t i = 1; i < length; ++i) {
      if ((at[i] & 0xC0) != 0x80) return false;
      code = code << 6 | (at[i] & 0x3F);
    }
    // C0 80 decodes to 0, below 0x80, so it is overlong; ED A0 80 is 0xD800, a surrogate; F4 90 80
    // 80 is 0x110000, out of range.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    widest = std::max(widest, code);
    ++characters;
    at += length;
  }
  extent.characters += characters;
  extent.widest = widest;
  return true;
}

// ORs every byte into `seen`, eight at a time and then the tail, and tests only once at the end.
// Empty input gives true.
bool is_ascii(std::string_view bytes) noexcept {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    seen |= word;
  }
  for (; i < bytes.size(); ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & kHighBits) == 0;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  Utf8Extent extent;
  return add_utf8_extent(extent, bytes);
}

// Leads C0 and C1 (only overlong forms) and F5 and above are excluded by the ranges.
// continuation(n) also checks that n bytes follow the lead. For example, E2 80 A8 gives U+2028
// with length 3.
Utf8Char decode_utf8(std::string_view text) noexcept {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  auto continuation = [&](size_t count) {
    if (text.size() <= count) return false;
    for (size_t i = 1; i <= count; ++i)
      if ((byte(i) & 0xC0) != 0x80) return false;
    return true;
  };
  uint8_t b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  if (b0 >= 0xC2 && b0 <= 0xDF && continuation(1)) return {char32_t(b0 & 0x1F) << 6 | char32_t(byte(1) & 0x3F), 2};
  if (b0 >= 0xE0 && b0 <= 0xEF && continuation(2)) {
    char32_t c = char32_t(b0 & 0x0F) << 12 | char32_t(byte(1) & 0x3F) << 6 | char32_t(byte(2) & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && continuation(3)) {
    char32_t c = char32_t(b0 & 0x07) << 18 | char32_t(byte(1) & 0x3F) << 12 | char32_t(byte(2) & 0x3F) << 6 |
                 char32_t(byte(3) & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
  }
  // Reached by any failing form, including three- and four-byte decodes that fail their range
  // checks.
  return {0, 0};
}

}  // namespace vorlia
