#include "drawing/text_width.hpp"

#include <algorithm>
#include <array>

#include "text/utf8.hpp"

namespace vorlia {

namespace {

// Widths are counted in sixteenths of an em.
constexpr uint64_t kUnitsPerEm = 16;

// Printable ASCII: the wider of DejaVu Sans Bold (the usual sans-serif
// fallback) and Noto Sans CJK JP Bold, rounded up, plus one.
constexpr std::array<uint8_t, 95> kAsciiUnits = {
    7,  9,  11, 15, 13, 18, 15, 7,  9,  9,  10, 15, 8,  8,  8,  8,   //  !"#$%&'()*+,-./
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 8,  8,  15, 15, 15, 11,  // 0123456789:;<=>?
    18, 14, 14, 13, 15, 12, 12, 15, 15, 7,  11, 14, 12, 17, 15, 15,  // @ABCDEFGHIJKLMNO
    13, 15, 14, 13, 12, 14, 14, 19, 14, 13, 13, 9,  8,  9,  15, 11,  // PQRSTUVWXYZ[\]^_
    12, 12, 13, 11, 13, 12, 8,  13, 13, 7,  7,  12, 7,  18, 13, 12,  // `abcdefghijklmno
    13, 13, 9,  11, 9,  13, 12, 16, 12, 12, 11, 13, 7,  13, 15,      // pqrstuvwxyz{|}~
};

// Ideographs, kana, hangul and fullwidth forms: one em in every CJK font.
constexpr uint64_t kWideUnits = kUnitsPerEm + 1;
// Any other character, a byte that is not UTF-8 included: Cyrillic capitals
// and emoji reach 1.33 em.
constexpr uint64_t kOtherUnits = 22;

struct Range {
  char32_t first;
  char32_t last;
};

constexpr std::array<Range, 16> kWideRanges = {{
    {0x1100, 0x115F},    // hangul leading jamo
    {0x2E80, 0x303E},    // CJK radicals, CJK symbols and punctuation
    {0x3041, 0x33FF},    // kana, bopomofo, compatibility jamo, enclosed and compatibility CJK
    {0x3400, 0x4DBF},    // ideographs, extension A
    {0x4E00, 0x9FFF},    // ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xA960, 0xA97F},    // hangul jamo extended A
    {0xAC00, 0xD7A3},    // hangul syllables
    {0xF900, 0xFAFF},    // compatibility ideographs
    {0xFE10, 0xFE19},    // vertical forms
    {0xFE30, 0xFE6F},    // compatibility and small forms
    {0xFF00, 0xFF60},    // fullwidth forms
    {0xFFE0, 0xFFE6},    // fullwidth signs
    {0x1B000, 0x1B16F},  // kana supplement and extensions
    {0x20000, 0x2FFFD},  // ideographs, extensions B and on
    {0x30000, 0x3FFFD},  // ideographs, extensions G and on
}};

// A few characters are drawn several em wide.
struct WideCharacter {
  char32_t code;
  uint64_t units;
};
constexpr std::array<WideCharacter, 5> kVeryWide = {{
    {0x2E3A, 2 * kUnitsPerEm + 1},  // two-em dash
    {0x2E3B, 3 * kUnitsPerEm + 1},  // three-em dash
    {0xFDFA, 4 * kUnitsPerEm},      // Arabic ligatures of whole phrases
    {0xFDFB, 4 * kUnitsPerEm},
    {0xFDFD, 4 * kUnitsPerEm},
}};

uint64_t units_of(char32_t c) noexcept {
  if (c >= 0x20 && c < 0x7F) return kAsciiUnits[c - 0x20];
  for (const Range& range : kWideRanges)
    if (c >= range.first && c <= range.last) return kWideUnits;
  for (const WideCharacter& wide : kVeryWide)
    if (c == wide.code) return wide.units;
  return kOtherUnits;
}

// Far past any page a drawing may have, and small enough that multiplying
// by a font size cannot wrap.
constexpr uint64_t kMaxUnits = uint64_t(1) << 40;
constexpr int64_t kMaxFontSize = int64_t(1) << 16;

}  // namespace

int64_t text_width_bound(std::string_view text, int64_t font_size) noexcept {
  uint64_t units = 0;
  for (size_t at = 0; at < text.size() && units < kMaxUnits;) {
    // A byte that starts no character counts as one replacement character.
    const Utf8Char decoded = decode_utf8(text.substr(at));
    units += units_of(decoded.length == 0 ? char32_t{0xFFFD} : decoded.code);
    at += decoded.length == 0 ? 1 : decoded.length;
  }
  units = std::min(units, kMaxUnits);
  const auto size = uint64_t(std::clamp<int64_t>(font_size, 0, kMaxFontSize));
  return int64_t((units * size + kUnitsPerEm - 1) / kUnitsPerEm);
}

}  // namespace vorlia
