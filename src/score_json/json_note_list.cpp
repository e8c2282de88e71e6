#include "score_json/json_note_list.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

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
  constexpr size_t kShortDigits = 18;
  bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  // One digit past the limit is looked at, to tell a longer run.
  const char* limit = size_t(end - p) > kShortDigits ? p + kShortDigits + 1 : end;
  uint64_t magnitude = 0;
  for (unsigned digit; p != limit && (digit = unsigned(static_cast<uint8_t>(*p)) - '0') < 10; ++p)
    magnitude = magnitude * 10 + digit;
  auto count = size_t(p - digits);
  if (count == 0 || count > kShortDigits || (count > 1 && *digits == '0')) return nullptr;
  if (p == end || *p != '.') {
    if (p != end && (*p == 'e' || *p == 'E')) return nullptr;
    node.set_kind(JsonKind::int64);
    node.int64 = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return p;
  }
  const char* fraction = ++p;
  while (p != end && is_digit(*p)) ++p;
  if (p == fraction || (p != end && (*p == 'e' || *p == 'E'))) return nullptr;
  double value = 0;
  if (!exact_decimal(magnitude, std::string_view(fraction, size_t(p - fraction)), value)) return nullptr;
  node.set_kind(JsonKind::float64);
  node.float64 = negative ? -value : value;
  return p;
}

// Inline: every member of every element goes through here.
[[gnu::always_inline]] inline const char* plain_value(const char* p, const char* end, JsonNode& node) noexcept {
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

// The text before one value of an element: from the `{`, or from the end
// of the previous value, up to the value. Elements of a list mostly repeat
// these texts byte for byte, so that one comparison stands for the
// separator, the key, the colon and the space around them.
struct Lead {
  static constexpr size_t kWords = 6;
  static constexpr size_t kBytes = kWords * 8;
  std::array<uint64_t, kWords> words{};
  std::array<uint64_t, kWords> masks{};
  size_t length = 0;
  size_t word_count = 0;
  std::optional<JsonNoteField> field;

  void set(const char* p, size_t lead_length, std::optional<JsonNoteField> key_field) noexcept {
    std::array<char, kBytes> bytes{};
    std::array<unsigned char, kBytes> mask{};
    std::memcpy(bytes.data(), p, lead_length);
    std::fill_n(mask.begin(), lead_length, 0xFF);
    std::memcpy(words.data(), bytes.data(), kBytes);
    std::memcpy(masks.data(), mask.data(), kBytes);
    length = lead_length;
    word_count = (lead_length + 7) / 8;
    field = key_field;
  }

  // Whether the text from p to end starts with this lead.
  bool starts(const char* p, const char* end) const noexcept {
    if (size_t(end - p) < word_count * 8) return false;
    uint64_t difference = 0;
    for (size_t i = 0; i < word_count; ++i) difference |= (byte_scan::load8(p + i * 8) ^ words[i]) & masks[i];
    return difference == 0;
  }
};

// The leads of the last element read member by member; none until then, or
// when it had no members, too many, or a lead too long to keep.
struct Shape {
  static constexpr size_t kMembers = 32;
  std::array<Lead, kMembers> leads;
  size_t members = 0;
};

// The last value of each field in an element being read.
struct FieldValues {
  std::array<JsonNode, kJsonNoteFields> nodes;
  JsonNoteValues values{};

  void set(std::optional<JsonNoteField> field, const JsonNode& value) noexcept {
    if (!field) return;
    nodes[size_t(*field)] = value;
    values[size_t(*field)] = &nodes[size_t(*field)];
  }
};

// p on the element's `{`; the element must have the shape's leads.
const char* shaped_note(const char* p, const char* end, const Shape& shape, JsonNote& note) noexcept {
  FieldValues fields;
  for (size_t m = 0; m < shape.members; ++m) {
    const Lead& lead = shape.leads[m];
    if (!lead.starts(p, end)) return nullptr;
    p += lead.length;
    if (p == end) return nullptr;
    JsonNode value;
    p = plain_value(p, end, value);
    if (p == nullptr) return nullptr;
    fields.set(lead.field, value);
  }
  p = skip_space(p, end);
  if (p == end || *p != '}') return nullptr;
  note = json_note_from_values(fields.values);
  return p + 1;
}

// p on the element's `{`; member by member, keeping its leads in `shape`.
const char* plain_note(const char* p, const char* end, JsonNote& note, Shape& shape) noexcept {
  FieldValues fields;
  const char* lead = p;
  size_t members = 0;
  bool fits = true;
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
      auto field = json_note_field({key, key_end});
      fits = fits && members < Shape::kMembers && size_t(p - lead) <= Lead::kBytes;
      if (fits) shape.leads[members].set(lead, size_t(p - lead), field);
      ++members;
      JsonNode value;
      p = plain_value(p, end, value);
      if (p == nullptr) return nullptr;
      fields.set(field, value);
      lead = p;
      p = skip_space(p, end);
      if (p == end || *p == '}') break;
      if (*p != ',') return nullptr;
      p = skip_space(p + 1, end);
      if (p == end) return nullptr;
    }
  }
  if (p == end) return nullptr;
  shape.members = fits ? members : 0;
  note = json_note_from_values(fields.values);
  return p + 1;
}

// p on the list's `[`.
const char* plain_note_list(const char* p, const char* end, std::vector<JsonNote>& notes) {
  p = skip_space(p + 1, end);
  if (p != end && *p == ']') return p + 1;
  Shape shape;
  for (;;) {
    if (p == end || *p != '{') return nullptr;
    JsonNote note;
    const char* after = shape.members != 0 ? shaped_note(p, end, shape, note) : nullptr;
    if (after == nullptr) after = plain_note(p, end, note, shape);
    if (after == nullptr) return nullptr;
    append_json_note(notes, note);
    p = skip_space(after, end);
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
