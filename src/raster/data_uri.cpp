/*
 * Turns a data: address into the bytes it holds. The address is trimmed, its scheme matched
 * without case, any fragment dropped, and the header before the first comma checked for a last
 * ";base64" parameter. The payload is percent-decoded either way under a byte limit; base64
 * payloads are then decoded by base64_decoded, which strips whitespace, allows missing padding and
 * checks kMaxImageFileBytes before and after decoding.
 */
#include "raster/data_uri.hpp"

#include <cstdint>

#include "raster/image_source.hpp"

namespace vorlia {

namespace {

// ASCII only, so the result does not depend on the C locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Whitespace anywhere is skipped and padding may be left off, as browsers
// read data: addresses; padding inside the text, or a lone last character,
// is refused.
std::optional<std::string> base64_decoded(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (!is_space(c)) digits += c;
  // Padding is dropped only from whole quartets: "QQ=" has three digits, keeps its "=", and fails
  // at base64_value.
  if (digits.size() % 4 == 0 && digits.ends_with('=')) {
    digits.pop_back();
    if (digits.ends_with('=')) digits.pop_back();
  }
  // A remainder of one digit holds six bits, too few for a byte; the size check refuses before any
  // decoding when the whole quartets alone pass the limit.
  if (digits.size() % 4 == 1 || digits.size() / 4 * 3 > kMaxImageFileBytes) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (char c : digits) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    // The mask keeps the last four digits' 24 bits, which is all a quartet or tail reads.
    bits = (bits << 6 | uint32_t(value)) & 0xFFFFFF;
    if (++count == 4) {
      out += char(bits >> 16 & 0xFF);
      out += char(bits >> 8 & 0xFF);
      out += char(bits & 0xFF);
      count = 0;
    }
  }
  // For "QQ", count is 2 and bits is 16 << 6 | 16 = 1040; 1040 >> 4 = 65, one byte 'A'.
  if (count == 2) out += char(bits >> 4 & 0xFF);
  if (count == 3) {
    out += char(bits >> 10 & 0xFF);
    out += char(bits >> 2 & 0xFF);
  }
  if (out.size() > kMaxImageFileBytes) return std::nullopt;
  return out;
}

}  // namespace

// Leading whitespace is allowed before the scheme.
bool is_data_address(std::string_view address) { return starts_with_ignoring_case(trimmed(address), "data:"); }

std::optional<std::string> data_uri_bytes(std::string_view address) {
  address = trimmed(address);
  if (!is_data_address(address)) return std::nullopt;
  address.remove_prefix(5);
  // The fragment is cut before the comma is looked for, so a comma inside it is never the
  // payload's start.
  if (size_t fragment = address.find('#'); fragment != std::string_view::npos) address = address.substr(0, fragment);
  const size_t comma = address.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = trimmed(address.substr(0, comma));
  bool base64 = false;
  if (size_t semicolon = header.rfind(';'); semicolon != std::string_view::npos) {
    std::string_view last = trimmed(header.substr(semicolon + 1));
    // Only a last parameter that is exactly "base64", in any case, counts; "charset=base64" does
    // not.
    base64 = last.size() == 6 && starts_with_ignoring_case(last, "base64");
  }
  // Base64 text is a third longer than its bytes; base64_decoded checks them.
  std::optional<std::string> payload = percent_decoded(address.substr(comma + 1),
                                                       base64 ? address.size() : kMaxImageFileBytes);
  // Base64 text is percent-decoded first, so "%2B" reads as '+'; a payload that is not base64 is
  // returned as it is.
  if (!payload || !base64) return payload;
  return base64_decoded(*payload);
}

}  // namespace vorlia
