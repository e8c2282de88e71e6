/*
 * Reverses the five named XML entities in one left-to-right pass; any other '&', such as one
 * opening a numeric reference, is copied as it stands.
 */
#include "raster/xml_text.hpp"

#include <utility>

namespace vorlia {

std::string unescape_xml(std::string_view text) {
  constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t amp = text.find('&', at);
    out += text.substr(at, amp - at);
    if (amp == std::string_view::npos) break;
    at = amp + 1;
    char replacement = '&';
    for (auto [entity, character] : kEntities) {
      // Replacements are not read again, so "&amp;lt;" becomes "&lt;".
      if (text.substr(amp).starts_with(entity)) {
        replacement = character;
        at = amp + entity.size();
        break;
      }
    }
    out += replacement;
  }
  return out;
}

}  // namespace vorlia
