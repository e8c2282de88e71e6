#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorlia {

bool is_valid_utf8(std::string_view bytes) noexcept;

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
    // ASCII, the bulk of any document, eight bytes at a time.
    while (end - at >= 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      if (word & 0x8080808080808080u) break;
      for (int i = 0; i < 8; ++i) out[i] = Unit(at[i]);
      at += 8;
      out += 8;
    }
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
