#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorlia {

// Block scans of the JSON reader: sixteen bytes at a time where SSE2 is
// available, eight bytes at a time in a machine word otherwise.

constexpr bool is_json_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The quote, the backslash, control characters and every non-ASCII byte
// (checked as UTF-8) end a plain run inside a string.
constexpr bool is_string_stop(char c) noexcept {
  auto byte = static_cast<uint8_t>(c);
  return byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\';
}

namespace byte_scan {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t load8(const char* p) noexcept {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte equal to c, exactly.
inline uint64_t equal_bytes(uint64_t word, char c) noexcept {
  uint64_t x = word ^ (kOnes * static_cast<uint8_t>(c));
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

// The lowest byte of the word comes first in the text.
inline unsigned first_flag(uint64_t flags) noexcept {
  if constexpr (std::endian::native == std::endian::little)
    return unsigned(std::countr_zero(flags)) / 8;
  else
    return unsigned(std::countl_zero(flags)) / 8;
}

}  // namespace byte_scan

inline const char* skip_json_space_by_words(const char* p, const char* end) noexcept {
  using namespace byte_scan;
  while (end - p >= 8) {
    uint64_t word = load8(p);
    uint64_t space = equal_bytes(word, ' ') | equal_bytes(word, '\n') | equal_bytes(word, '\r') |
                     equal_bytes(word, '\t');
    if (uint64_t others = ~space & kHighs) return p + first_flag(others);
    p += 8;
  }
  while (p != end && is_json_space(*p)) ++p;
  return p;
}

inline const char* skip_string_plain_by_words(const char* p, const char* end) noexcept {
  using namespace byte_scan;
  while (end - p >= 8) {
    uint64_t word = load8(p);
    uint64_t low = ~(((word & ~kHighs) + kOnes * (0x80 - 0x20)) | word) & kHighs;  // bytes below 0x20
    uint64_t stops = equal_bytes(word, '"') | equal_bytes(word, '\\') | low | (word & kHighs);
    if (stops != 0) return p + first_flag(stops);
    p += 8;
  }
  while (p != end && !is_string_stop(*p)) ++p;
  return p;
}

#if defined(__SSE2__)

inline __m128i load16(const char* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline const char* skip_json_space_by_blocks(const char* p, const char* end) noexcept {
  while (end - p >= 16) {
    __m128i block = load16(p);
    __m128i space = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))));
    auto others = ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFFu;
    if (others != 0) return p + std::countr_zero(others);
    p += 16;
  }
  while (p != end && is_json_space(*p)) ++p;
  return p;
}

inline const char* skip_string_plain_by_blocks(const char* p, const char* end) noexcept {
  while (end - p >= 16) {
    __m128i block = load16(p);
    // A signed comparison with 0x20 also takes every byte from 0x80 up.
    __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                              _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                                 _mm_cmplt_epi8(block, _mm_set1_epi8(0x20)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
  while (p != end && !is_string_stop(*p)) ++p;
  return p;
}

#endif

// The first byte at or after p that is not JSON white space, or end.
inline const char* skip_json_space(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  return skip_json_space_by_blocks(p, end);
#else
  return skip_json_space_by_words(p, end);
#endif
}

// The first byte at or after p that ends a plain run inside a string, or end.
inline const char* skip_string_plain(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  return skip_string_plain_by_blocks(p, end);
#else
  return skip_string_plain_by_words(p, end);
#endif
}

}  // namespace vorlia
