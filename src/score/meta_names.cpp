#include "score/meta_names.hpp"

namespace vorlia {

// The names are ASCII, and the only other character whose full lower-case
// form is ASCII is the Kelvin sign (to "k"); anything else cannot match.
const MetaName* find_meta_name(std::string_view key) {
  constexpr std::string_view kelvin = "\xE2\x84\xAA";
  std::array<char, 12> lower;
  size_t length = 0;
  for (size_t i = 0; i < key.size();) {
    if (length == lower.size()) return nullptr;
    auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      lower[length++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
    } else if (key.substr(i, kelvin.size()) == kelvin) {
      lower[length++] = 'k';
      i += kelvin.size();
    } else {
      return nullptr;
    }
  }
  std::string_view name(lower.data(), length);
  for (const MetaName& entry : kMetaNames)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<Meta> header_meta(std::string_view name, std::string_view value) {
  const MetaName* entry = find_meta_name(name);
  if (entry == nullptr) return std::nullopt;
  Meta meta;
  if (entry->text) {
    meta.*(entry->text) = std::string(value);
  } else if (auto number = parse_fraction(value)) {
    meta.*(entry->number) = fraction_to_double(*number);
  }
  return meta;
}

}  // namespace vorlia
