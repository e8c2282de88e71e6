#include "json/json_value.hpp"

#include <utility>

namespace vorlia {

double JsonValue::number() const noexcept {
  switch (node_->kind()) {
    case JsonKind::int64:
      return double(node_->int64);
    case JsonKind::uint64:
      return double(node_->uint64);
    case JsonKind::float64:
      return node_->float64;
    default:
      return 0.0;
  }
}

std::optional<JsonValue> JsonValue::find(std::string_view key) const noexcept {
  std::optional<JsonValue> found;
  for (JsonMember member : members())
    if (member.key == key) found = member.value;
  return found;
}

namespace {

// Up to 16 MiB of nodes, the document of an 8 MB chart.
constexpr size_t kKeptNodes = (size_t{16} << 20) / sizeof(JsonNode);

thread_local std::vector<JsonNode> spare_nodes;

}  // namespace

std::vector<JsonNode> take_node_buffer() noexcept { return std::exchange(spare_nodes, {}); }

JsonDocument::~JsonDocument() {
  if (nodes_.capacity() > spare_nodes.capacity() && nodes_.capacity() <= kKeptNodes) {
    nodes_.clear();
    spare_nodes = std::move(nodes_);
  }
}

}  // namespace vorlia
