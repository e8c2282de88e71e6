#include "json/json_value.hpp"

namespace vorlia {

double JsonValue::number() const noexcept {
  switch (node_->kind()) {
    case JsonKind::int64: return double(node_->int64);
    case JsonKind::uint64: return double(node_->uint64);
    case JsonKind::float64: return node_->float64;
    default: return 0.0;
  }
}

std::optional<JsonValue> JsonValue::find(std::string_view key) const noexcept {
  std::optional<JsonValue> found;
  for (JsonMember member : members())
    if (member.key == key) found = member.value;
  return found;
}

}  // namespace vorlia
