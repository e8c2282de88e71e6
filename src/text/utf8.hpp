#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorlia {

namespace utf8_detail {

// Copies the ASCII bytes at the start of [at, end) into units of kUnitBytes
// each, in whole vector blocks of the widest kind the processor has; gives
// how many bytes it copied. Vector stores may alias units of any type.
template <size_t kUnitBytes>
size_t widen_ascii_blocks(const uint8_t* at, const uint8_t* end, void* out) noexcept;
extern template size_t widen_ascii_blocks<1>(const uint8_t*, const uint8_t*, void*) noexcept;
extern template size_t widen_ascii_blocks<2>(const uint8_t*, const uint8_t*, void*) noexcept;
extern template size_t widen_ascii_blocks<4>(const uint8_t*, const uint8_t*, void*) noexcept;

// Copies the run of ASCII bytes at `at` into one unit each; gives how many
// bytes it copied.
template <class Unit>
size_t widen_ascii(const uint8_t* at, const uint8_t* end, Unit* out) noexcept {
  size_t done = widen_ascii_blocks<sizeof(Unit)>(at, end, out);
  while (end - at - std::ptrdiff_t(done) >= 8) {
    uint64_t word;
    std::memcpy(&word, at + done, 8);
    if (word & 0x8080808080808080u) break;
    for (size_t i = 0; i < 8; ++i) out[done + i] = Unit(at[done + i]);
    done += 8;
  }
  return done;
}

}  // namespace utf8_detail

bool is_valid_utf8(std::string_view bytes) noexcept;

// The code point at the front of `text` and its length in bytes; length 0
// when the bytes there are not UTF-8 (cut short, overlong, a surrogate).
struct Utf8Char {
  char32_t code;
  size_t length;
};
Utf8Char decode_utf8(std::string_view text) noexcept;

// True when every byte is below 0x80.
bool is_ascii(std::string_view bytes) noexcept;

// What a UTF-8 text decodes to: its characters and the largest code point,
// which together size a string of fixed-width units.
struct Utf8Extent {
  size_t characters = 0;
  char32_t widest = 0;
};

// Adds `bytes` to `extent`; false when they are not valid UTF-8 on their
// own (a sequence split between two calls is invalid).
bool add_utf8_extent(Utf8Extent& extent, std::string_view bytes) noexcept;

// Decodes valid UTF-8 into one unit a character, each unit wide enough for
// the widest code point (see add_utf8_extent). Gives the end of the output.
template <class Unit>
Unit* decode_utf8(std::string_view valid, Unit* out) noexcept {
  const auto* at = reinterpret_cast<const uint8_t*>(valid.data());
  const auto* end = at + valid.size();
  while (at < end) {
    // ASCII, the bulk of any document, in blocks.
    const size_t run = utf8_detail::widen_ascii(at, end, out);
    at += run;
    out += run;
    if (at == end) break;
    const uint8_t lead = *at;
    if (lead < 0x80) {
      *out++ = Unit(lead);
      ++at;
    } else if (lead < 0xE0) {
      *out++ = Unit(char32_t(lead & 0x1F) << 6 | char32_t(at[1] & 0x3F));
      at += 2;
    } else if (lead < 0xF0) {
      *out++ = Unit(char32_t(lead & 0x0F) << 12 | char32_t(at[1] & 0x3F) << 6 | char32_t(at[2] & 0x3F));
      at += 3;
    } else {
      *out++ = Unit(char32_t(lead & 0x07) << 18 | char32_t(at[1] & 0x3F) << 12 | char32_t(at[2] & 0x3F) << 6 |
                    char32_t(at[3] & 0x3F));
      at += 4;
    }
  }
  return out;
}

}  // namespace vorlia
