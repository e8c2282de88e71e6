/*
 * Recognises Unicode White_Space code points and trims them from both ends of UTF-8 text. The
 * helpers decode a single character from the front, or back up to one from the end. The trim loops
 * stop at the first character that is not space or that does not decode, and return views into the
 * input.
 */
#include "text/unicode_space.hpp"

#include <cstdint>

namespace vorlia {

bool is_unicode_space(char32_t c) noexcept {
  // Among the control characters only tab through carriage return (0x09–0x0D) count, besides space
  // itself.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  // Nothing from 0x21 through 0x84 is space.
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+2000 to U+200A are the typographic spaces.
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Every non-ASCII white-space character is two or three bytes long.
bool space_at_front(std::string_view s, size_t& length) noexcept {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (s.empty()) return false;
  uint8_t b0 = byte(0);
  if (b0 < 0x80) {
    length = 1;
    return is_unicode_space(b0);
  }
  // `length` is set only when the lead byte and enough bytes for it are present. On false the trim
  // loops stop, so length is never used stale.
  if ((b0 & 0xE0) == 0xC0 && s.size() >= 2) {
    length = 2;
    return is_unicode_space(char32_t((b0 & 0x1F) << 6 | (byte(1) & 0x3F)));
  }
  if ((b0 & 0xF0) == 0xE0 && s.size() >= 3) {
    length = 3;
    return is_unicode_space(char32_t((b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)));
  }
  return false;
}

// Backs up to a lead byte and decodes forward, accepting only a sequence that ends exactly at the
// view's end. For "a\xC2\xA0", it steps over 0xA0 to 0xC2, decodes U+00A0 with length 2, and 1 + 2
// equals the size 3.
bool space_at_back(std::string_view s, size_t& length) noexcept {
  size_t start = s.size();
  // Step back over at most three continuation bytes to the lead byte.
  while (start > 0 && s.size() - start < 3 && (static_cast<uint8_t>(s[start - 1]) & 0xC0) == 0x80) --start;
  // Also covers an empty view and one made only of continuation bytes with no byte before them.
  if (start == 0) return false;
  --start;
  size_t forward = 0;
  if (!space_at_front(s.substr(start), forward) || start + forward != s.size()) return false;
  length = forward;
  return true;
}

}  // namespace

std::string_view trim_unicode_space_start(std::string_view text) noexcept {
  size_t length = 0;
  while (space_at_front(text, length)) text.remove_prefix(length);
  return text;
}

// The front is trimmed first, so text that is all space is already empty when the back loop
// starts.
std::string_view trim_unicode_space(std::string_view text) noexcept {
  text = trim_unicode_space_start(text);
  size_t length = 0;
  while (space_at_back(text, length)) text.remove_suffix(length);
  return text;
}

}  // namespace vorlia
