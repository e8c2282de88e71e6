// The JSON reader: a document it accepts holds only valid UTF-8 strings and
// consistent node spans, and writing it back out reads back as the same
// document; a refusal points inside the text.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.hpp"
#include "json/json_number_text.hpp"
#include "json/json_reader.hpp"
#include "text/utf8.hpp"

namespace {

using namespace vorlia;

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// Writes the value back as JSON; false when it holds a number JSON cannot
// carry (an infinity), which then has nothing to compare.
bool write(std::string& out, JsonValue value) {
  switch (value.kind()) {
    case JsonKind::null:
      out += "null";
      return true;
    case JsonKind::boolean:
      out += value.boolean() ? "true" : "false";
      return true;
    case JsonKind::int64:
    case JsonKind::uint64:
      append_json_number(out, value);
      return true;
    case JsonKind::float64: {
      if (!std::isfinite(value.float64())) return false;
      // Scientific form keeps the value a float when read back.
      char digits[64];
      // Without a precision, to_chars gives the shortest scientific text that reads back as the
      // same double, for example 0.5 as 5e-01.
      auto result = std::to_chars(digits, digits + sizeof digits, value.float64(), std::chars_format::scientific);
      out.append(digits, result.ptr);
      return true;
    }
    case JsonKind::string:
      fuzz::require(is_valid_utf8(value.string()), "string value is not UTF-8");
      append_string(out, value.string());
      return true;
    case JsonKind::array: {
      out += '[';
      size_t count = 0;
      for (JsonValue element : value.elements()) {
        // A comma goes before every element after the first.
        if (count++ != 0) out += ',';
        // A false from any nested value ends the whole write, so the caller skips the round trip
        // for this document.
        if (!write(out, element)) return false;
      }
      fuzz::require(count == value.size(), "array size differs from its elements");
      out += ']';
      return true;
    }
    case JsonKind::object: {
      out += '{';
      size_t count = 0;
      for (JsonMember member : value.members()) {
        if (count++ != 0) out += ',';
        fuzz::require(is_valid_utf8(member.key), "object key is not UTF-8");
        append_string(out, member.key);
        out += ':';
        if (!write(out, member.value)) return false;
      }
      fuzz::require(count == value.size(), "object size differs from its members");
      out += '}';
      return true;
    }
  }
  // Reached only for a kind outside the cases above.
  fuzz::fail("unknown JSON kind");
}

bool same(JsonValue a, JsonValue b) {
  // Kinds from string on have their sizes compared first. The array and object loops below rely on
  // this to step through a's elements without checking its end.
  if (a.kind() != b.kind() || (a.kind() >= JsonKind::string && a.size() != b.size())) return false;
  switch (a.kind()) {
    case JsonKind::null:
      return true;
    case JsonKind::boolean:
      return a.boolean() == b.boolean();
    case JsonKind::int64:
      return a.int64() == b.int64();
    case JsonKind::uint64:
      return a.uint64() == b.uint64();
    case JsonKind::float64:
      // The sign test tells -0.0 from 0.0, which compare equal. NaN does not reach here, because
      // write refuses non-finite numbers before same is called.
      return a.float64() == b.float64() && std::signbit(a.float64()) == std::signbit(b.float64());
    case JsonKind::string:
      return a.string() == b.string();
    case JsonKind::array: {
      auto left = a.elements().begin();
      for (JsonValue element : b.elements())
        if (!same(*left++, element)) return false;
      return true;
    }
    case JsonKind::object: {
      auto left = a.members().begin();
      for (JsonMember member : b.members()) {
        JsonMember mine = *left++;
        // Members are matched by position, so duplicate keys and their order must survive the
        // round trip.
        if (mine.key != member.key || !same(mine.value, member.value)) return false;
      }
      return true;
    }
  }
  return false;
}

// The last member with a key is the one find gives (checked on small
// objects: the scan is quadratic).
void check_find(JsonValue value) {
  // Arrays are searched for nested objects, and the object test below then returns for them.
  if (value.is_array())
    for (JsonValue element : value.elements()) check_find(element);
  if (!value.is_object()) return;
  // Objects of over 64 members skip their own find check but still have their values searched.
  if (value.size() > 64) {
    for (JsonMember member : value.members()) check_find(member.value);
    return;
  }
  for (JsonMember member : value.members()) {
    std::optional<JsonValue> found = value.find(member.key);
    fuzz::require(found.has_value(), "find misses a member");
    JsonValue last = member.value;
    // Later duplicates overwrite last, so it ends as the value of the final member with this key.
    // For 64 members this is 4096 key comparisons.
    for (JsonMember other : value.members())
      if (other.key == member.key) last = other.value;
    // Nodes are compared, not values, so a duplicate key with an equal value still has to be the
    // last one.
    fuzz::require(found->node() == last.node(), "find gives another member than the last");
    check_find(member.value);
  }
}

// The number text reads back as the same double.
void check_number_text(JsonValue value) {
  // Only finite float64 values are checked; integer kinds and infinities return here.
  if (value.kind() != JsonKind::float64 || !std::isfinite(value.float64())) return;
  std::string text;
  append_json_double(text, value.float64());
  double back = 0.0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), back);
  // The whole text must be consumed, so trailing characters also count as a failure.
  fuzz::require(result.ec == std::errc{} && result.ptr == text.data() + text.size(), "number text is not a number");
  fuzz::require(back == value.float64(), "number text reads back as another value");
}

void check_numbers(JsonValue value) {
  check_number_text(value);
  // The recursion reaches every nested value through both elements and members.
  for (JsonValue element : value.elements()) check_numbers(element);
  for (JsonMember member : value.members()) check_numbers(member.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Returning -1 tells libFuzzer not to add an oversized input to the corpus.
  if (size > fuzz::kMaxInputBytes) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = read_json(text);
  if (!document) {
    const JsonError& error = document.error();
    fuzz::require(error.line >= 1, "error line below 1");
    // Both bounds allow one position past the last byte, where an error at the end of the text
    // points.
    fuzz::require(error.line <= 1 + size && error.column <= size + 1, "error points past the text");
    fuzz::require(!json_error_text(error).empty(), "empty error text");
    return 0;
  }
  const JsonValue root = document->root();
  check_find(root);
  check_numbers(root);
  std::string written;
  // A non-finite float leaves nothing to compare, which counts as a pass.
  if (!write(written, root)) return 0;
  // What write produced must be accepted by the same reader.
  auto again = read_json(written);
  fuzz::require(again.has_value(), "written document does not read back");
  fuzz::require(same(root, again->root()), "written document reads back differently");
  return 0;
}
