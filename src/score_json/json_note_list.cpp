#include "score_json/json_note_list.hpp"

#include <array>
#include <cstring>

#include "json/byte_scan.hpp"
#include "json/exact_decimal.hpp"

namespace vorlia {

namespace {

// Each step takes the position of its first byte and gives the position
// after what it read, or nullptr where the text leaves the plain form.

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Values mostly follow without space, members after a line break and an indent.
const char* skip_space(const char* p, const char* end) noexcept {
  if (p != end && static_cast<uint8_t>(*p) > ' ') return p;
  return skip_json_space(p, end);
}

// p just past the opening quote; gives the closing quote.
const char* plain_string_end(const char* p, const char* end) noexcept {
  p = skip_string_plain(p, end);
  return p != end && *p == '"' ? p : nullptr;
}

const char* plain_literal(const char* p, const char* end, std::string_view word) noexcept {
  if (size_t(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) return nullptr;
  return p + word.size();
}

// The integers that the reader keeps as int64 without a range check, and
// the decimals that it reads through exact_decimal, with the same values.
const char* plain_number(const char* p, const char* end, JsonNode& node) noexcept {
  constexpr ptrdiff_t kShortDigits = 18;
  constexpr uint64_t kExactLimit = uint64_t{1} << 53;
  bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  uint64_t magnitude = 0;
  for (; p != end && is_digit(*p) && p - digits < kShortDigits; ++p) magnitude = magnitude * 10 + uint64_t(*p - '0');
  if (p == digits || (p != end && is_digit(*p)) || (*digits == '0' && p - digits > 1)) return nullptr;
  if (p == end || *p != '.') {
    if (p != end && (*p == 'e' || *p == 'E')) return nullptr;
    node.set_kind(JsonKind::int64);
    node.int64 = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return p;
  }
  const char* fraction = ++p;
  if (magnitude > kExactLimit) return nullptr;
  for (; p != end && is_digit(*p); ++p) {
    magnitude = magnitude * 10 + uint64_t(*p - '0');
    if (magnitude > kExactLimit) return nullptr;
  }
  if (p == fraction || (p != end && (*p == 'e' || *p == 'E'))) return nullptr;
  double value = 0;
  if (!exact_decimal(magnitude, size_t(p - fraction), value)) return nullptr;
  node.set_kind(JsonKind::float64);
  node.float64 = negative ? -value : value;
  return p;
}

const char* plain_value(const char* p, const char* end, JsonNode& node) noexcept {
  switch (*p) {
    case '"': {
      const char* close = plain_string_end(p + 1, end);
      if (close == nullptr) return nullptr;
      node.set_kind(JsonKind::string, size_t(close - (p + 1)));
      node.chars = p + 1;
      return close + 1;
    }
    case 't':
      node.set_kind(JsonKind::boolean);
      node.boolean = true;
      return plain_literal(p, end, "true");
    case 'f':
      node.set_kind(JsonKind::boolean);
      node.boolean = false;
      return plain_literal(p, end, "false");
    case 'n':
      node.set_kind(JsonKind::null);
      return plain_literal(p, end, "null");
    default:
      if (*p == '-' || is_digit(*p)) return plain_number(p, end, node);
      return nullptr;
  }
}

// p on the element's `{`.
const char* plain_note(const char* p, const char* end, JsonNote& note) noexcept {
  std::array<JsonNode, kJsonNoteFields> nodes;
  JsonNoteValues values{};
  p = skip_space(p + 1, end);
  if (p != end && *p != '}') {
    for (;;) {
      if (*p != '"') return nullptr;
      const char* key = p + 1;
      const char* key_end = plain_string_end(key, end);
      if (key_end == nullptr) return nullptr;
      p = skip_space(key_end + 1, end);
      if (p == end || *p != ':') return nullptr;
      ++p;
      if (p != end && *p == ' ') ++p;
      p = skip_space(p, end);
      if (p == end) return nullptr;
      JsonNode value;
      p = plain_value(p, end, value);
      if (p == nullptr) return nullptr;
      if (auto field = json_note_field({key, key_end})) {
        nodes[size_t(*field)] = value;
        values[size_t(*field)] = &nodes[size_t(*field)];
      }
      p = skip_space(p, end);
      if (p == end || *p == '}') break;
      if (*p != ',') return nullptr;
      p = skip_space(p + 1, end);
      if (p == end) return nullptr;
    }
  }
  if (p == end) return nullptr;
  note = json_note_from_values(values);
  return p + 1;
}

// p on the list's `[`.
const char* plain_note_list(const char* p, const char* end, std::vector<JsonNote>& notes) {
  p = skip_space(p + 1, end);
  if (p != end && *p == ']') return p + 1;
  for (;;) {
    if (p == end || *p != '{') return nullptr;
    JsonNote note;
    p = plain_note(p, end, note);
    if (p == nullptr) return nullptr;
    append_json_note(notes, note);
    p = skip_space(p, end);
    if (p == end) return nullptr;
    if (*p == ']') return p + 1;
    if (*p != ',') return nullptr;
    p = skip_space(p + 1, end);
  }
}

}  // namespace

const char* JsonNoteLists::read_array(std::string_view key, int depth, const char* first, const char* end,
                                      size_t node) {
  // The body of a chart is the root or its "chart" object.
  constexpr int kBodyDepth = 2;
  if (depth > kBodyDepth || key != "NoteList") return nullptr;
  std::vector<JsonNote> notes;
  const char* after = plain_note_list(first, end, notes);
  if (after != nullptr) taken_.emplace_back(node, std::move(notes));
  return after;
}

std::vector<JsonNote> JsonNoteLists::take(const JsonDocument& document, std::optional<JsonValue> list) {
  if (list) {
    auto node = size_t(list->node() - document.root().node());
    for (auto& [index, notes] : taken_)
      if (index == node) return std::move(notes);
  }
  return read_json_notes(list);
}

}  // namespace vorlia
