#include "json/json_value.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <thread>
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
// Each remembers the thread that last wrote it: a thread takes its own
// back first, still in its core's caches, rather than pull the other
// core's nodes across line by line.
struct SpareBuffer {
  std::vector<JsonNode> nodes;
  std::thread::id writer;
};

struct SpareNodes {
  std::mutex mutex;
  std::array<SpareBuffer, 2> buffers;
};

SpareNodes& spare_nodes() {
  static SpareNodes spare;
  return spare;
}

}  // namespace

std::vector<JsonNode> take_node_buffer() noexcept {
  SpareNodes& spare = spare_nodes();
  const std::thread::id reader = std::this_thread::get_id();
  const std::scoped_lock lock(spare.mutex);
  SpareBuffer* taken = nullptr;
  for (SpareBuffer& buffer : spare.buffers) {
    if (buffer.nodes.capacity() == 0) continue;
    if (taken == nullptr || buffer.writer == reader) taken = &buffer;
  }
  return taken != nullptr ? std::exchange(taken->nodes, {}) : std::vector<JsonNode>{};
}

JsonDocument::~JsonDocument() {
  if (nodes_.capacity() > kKeptNodes) return;
  nodes_.clear();
  SpareNodes& spare = spare_nodes();
  const std::thread::id writer = std::this_thread::get_id();
  const std::scoped_lock lock(spare.mutex);
  // The smallest kept buffer gives way to a larger one; the one given back
  // is freed with this document.
  auto smallest = std::ranges::min_element(spare.buffers, {},
                                           [](const SpareBuffer& buffer) { return buffer.nodes.capacity(); });
  if (smallest->nodes.capacity() < nodes_.capacity()) {
    std::swap(smallest->nodes, nodes_);
    smallest->writer = writer;
  }
}

}  // namespace vorlia
