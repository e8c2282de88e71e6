#include "json/json_value.hpp"

#include <algorithm>
#include <array>
#include <mutex>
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

// The process's spare buffers, not a thread's: a thread that has just
// started reads into warm memory too, and an idle thread holds nothing.
struct SpareNodes {
  std::mutex mutex;
  std::array<std::vector<JsonNode>, 2> buffers;
};

SpareNodes& spare_nodes() {
  static SpareNodes spare;
  return spare;
}

}  // namespace

std::vector<JsonNode> take_node_buffer() noexcept {
  SpareNodes& spare = spare_nodes();
  const std::scoped_lock lock(spare.mutex);
  for (std::vector<JsonNode>& buffer : spare.buffers)
    if (buffer.capacity() > 0) return std::exchange(buffer, {});
  return {};
}

JsonDocument::~JsonDocument() {
  if (nodes_.capacity() > kKeptNodes) return;
  nodes_.clear();
  SpareNodes& spare = spare_nodes();
  const std::scoped_lock lock(spare.mutex);
  // The smallest kept buffer gives way to a larger one; the one given back
  // is freed with this document.
  auto smallest = std::ranges::min_element(spare.buffers, {}, &std::vector<JsonNode>::capacity);
  if (smallest->capacity() < nodes_.capacity()) std::swap(*smallest, nodes_);
}

}  // namespace vorlia
