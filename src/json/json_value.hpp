#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vorlia {

// Integers keep their integer kind when they fit in 64 bits: int64 for
// -2^63 .. 2^63-1, uint64 above that. Numbers with a fraction or exponent,
// and integers too long for 64 bits, are float64.
enum class JsonKind : uint8_t { null, boolean, int64, uint64, float64, string, array, object };

// One value of a read document, sixteen bytes. The nodes of a document are
// stored flat in document order: a container is followed by its whole
// subtree, an object's members as key node then value node.
struct JsonNode {
  union {
    bool boolean;
    int64_t int64;
    uint64_t uint64 = 0;
    double float64;
    const char* chars;
    uint64_t span;  // containers: nodes in the subtree, the container included
  };
  // The kind in the low byte; above it the size: string bytes, array
  // elements or object members (no address space holds 2^56 of them).
  uint64_t tag = 0;

  JsonKind kind() const noexcept { return static_cast<JsonKind>(tag & 0xFF); }
  uint64_t size() const noexcept { return tag >> 8; }
  void set_kind(JsonKind kind, uint64_t size = 0) noexcept { tag = size << 8 | static_cast<uint64_t>(kind); }
};

inline const JsonNode* json_next_sibling(const JsonNode* node) noexcept {
  return node + (node->kind() >= JsonKind::array ? node->span : 1);
}

struct JsonMember;

// A view of one value; valid while its document (and the text the document
// was read from) lives.
class JsonValue {
 public:
  explicit JsonValue(const JsonNode* node) noexcept : node_(node) {}

  JsonKind kind() const noexcept { return node_->kind(); }
  bool is_object() const noexcept { return node_->kind() == JsonKind::object; }
  bool is_array() const noexcept { return node_->kind() == JsonKind::array; }
  bool is_string() const noexcept { return node_->kind() == JsonKind::string; }
  bool is_number() const noexcept {
    return node_->kind() == JsonKind::int64 || node_->kind() == JsonKind::uint64 || node_->kind() == JsonKind::float64;
  }

  bool boolean() const noexcept { return node_->boolean; }
  int64_t int64() const noexcept { return node_->int64; }
  uint64_t uint64() const noexcept { return node_->uint64; }
  double float64() const noexcept { return node_->float64; }
  // Any number kind, converted to the nearest double.
  double number() const noexcept;
  std::string_view string() const noexcept { return {node_->chars, node_->size()}; }

  // Elements of an array or members of an object.
  size_t size() const noexcept { return node_->size(); }

  class ElementIterator {
   public:
    using value_type = JsonValue;
    using difference_type = std::ptrdiff_t;
    ElementIterator() = default;
    explicit ElementIterator(const JsonNode* node) noexcept : node_(node) {}
    JsonValue operator*() const noexcept { return JsonValue(node_); }
    ElementIterator& operator++() noexcept {
      node_ = json_next_sibling(node_);
      return *this;
    }
    ElementIterator operator++(int) noexcept {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(ElementIterator, ElementIterator) = default;

   private:
    const JsonNode* node_ = nullptr;
  };

  class MemberIterator {
   public:
    using value_type = JsonMember;
    using difference_type = std::ptrdiff_t;
    MemberIterator() = default;
    explicit MemberIterator(const JsonNode* key) noexcept : key_(key) {}
    JsonMember operator*() const noexcept;
    MemberIterator& operator++() noexcept {
      key_ = json_next_sibling(key_ + 1);
      return *this;
    }
    MemberIterator operator++(int) noexcept {
      auto old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(MemberIterator, MemberIterator) = default;

   private:
    const JsonNode* key_ = nullptr;
  };

  template <class Iterator>
  struct Range {
    Iterator first, last;
    Iterator begin() const noexcept { return first; }
    Iterator end() const noexcept { return last; }
  };

  // Empty unless the value is an array.
  Range<ElementIterator> elements() const noexcept {
    if (!is_array()) return {};
    return {ElementIterator(node_ + 1), ElementIterator(node_ + node_->span)};
  }
  // Empty unless the value is an object. Duplicate keys are all listed, in
  // document order.
  Range<MemberIterator> members() const noexcept {
    if (!is_object()) return {};
    return {MemberIterator(node_ + 1), MemberIterator(node_ + node_->span)};
  }
  // The last member with this exact key; nothing when absent or when the
  // value is not an object.
  std::optional<JsonValue> find(std::string_view key) const noexcept;

  const JsonNode* node() const noexcept { return node_; }

 private:
  const JsonNode* node_;
};

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

inline JsonMember JsonValue::MemberIterator::operator*() const noexcept {
  return {{key_->chars, key_->size()}, JsonValue(key_ + 1)};
}

// A read JSON text. String values point into the text it was read from (or
// into the document's own storage when they held escapes), so the text must
// outlive the document.
class JsonDocument {
 public:
  JsonDocument(std::vector<JsonNode> nodes, std::unique_ptr<char[]> decoded) noexcept
      : nodes_(std::move(nodes)), decoded_(std::move(decoded)) {}
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;
  // Leaves its node buffer to a later document (see take_node_buffer).
  ~JsonDocument();

  JsonValue root() const noexcept { return JsonValue(nodes_.data()); }

 private:
  std::vector<JsonNode> nodes_;
  std::unique_ptr<char[]> decoded_;
};

// An empty node buffer: one that an earlier document left, if any. A
// document takes two bytes of nodes a byte of text, and fresh memory costs a
// page fault every 4 KiB; a few buffers kept for the process spare them.
std::vector<JsonNode> take_node_buffer() noexcept;

}  // namespace vorlia
