/*
 * Turns rebase JSON text into a Rebase. read_rebase parses the document, takes a numeric offset,
 * builds one Event per element of the events array through read_event, and folds the meta object
 * into a Meta through read_meta. Each field is looked up by key and kept only when its JSON type
 * matches; any other value leaves the default in place, so a mistyped field never fails the read.
 */
#include "rebase/read_rebase.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "json/json_number_text.hpp"
#include "score/meta_names.hpp"

namespace vorlia {

namespace {

// Any JSON number, integer or not, goes through number() as a double before fraction_from_double
// converts it.
std::optional<Fraction> number_fraction(std::optional<JsonValue> value) {
  if (!value || !value->is_number()) return std::nullopt;
  return fraction_from_double(value->number());
}

std::optional<std::string> string_of(std::optional<JsonValue> value) {
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->string());
}

Event read_event(JsonValue element) {
  Event event;
  if (!element.is_object()) return event;
  // A missing or non-numeric bar puts the event at bar 0 rather than dropping it.
  event.bar = number_fraction(element.find("bar")).value_or(Fraction{0, 1});
  event.bpm = number_fraction(element.find("bpm"));
  if (auto bar_length = number_fraction(element.find("barLength"))) own_detail(event).bar_length = *bar_length;
  // Only an integer that fits in a signed 64-bit value; its low 32 bits.
  if (auto sentence = element.find("sentenceLength"); sentence && sentence->kind() == JsonKind::int64)
    own_detail(event).sentence_length = static_cast<int32_t>(static_cast<uint32_t>(sentence->int64()));
  if (auto section = string_of(element.find("section"))) own_detail(event).section = std::move(*section);
  if (auto text = string_of(element.find("text"))) own_detail(event).text = std::move(*text);
  return event;
}

// Entries apply like header lines, in byte order of their keys (of repeated
// keys only the last counts); strings as they are, numbers as their text.
Meta read_meta(JsonValue object) {
  std::vector<JsonMember> entries(object.members().begin(), object.members().end());
  // The sort is stable, so entries with the same key keep their document order, and the last of
  // each group is the one that came last in the document.
  std::ranges::stable_sort(entries, {}, &JsonMember::key);
  Meta meta;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Skips every entry followed by one with the same key; for example keys a, a, b keep only the
    // second a and the b.
    if (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) continue;
    JsonValue value = entries[i].value;
    std::string text;
    if (value.is_string())
      text = value.string();
    else if (value.is_number())
      append_json_number(text, value);
    else
      continue;
    // header_meta gives nothing for an unknown name, so such entries are dropped; each known field
    // is merged into what the earlier keys gave.
    if (auto field = header_meta(entries[i].key, text)) meta = merge_meta(meta, *field);
  }
  return meta;
}

}  // namespace

std::expected<Rebase, JsonError> read_rebase(std::string_view text) {
  auto document = read_json(text);
  if (!document) return std::unexpected(document.error());
  Rebase rebase;
  JsonValue root = document->root();
  // A top level that is not an object yields a default Rebase: offset 0, no events and a default
  // Meta.
  if (!root.is_object()) return rebase;
  if (auto offset = root.find("offset"); offset && offset->is_number()) rebase.offset = offset->number();
  if (auto events = root.find("events"); events && events->is_array()) {
    rebase.events.reserve(events->size());
    for (JsonValue element : events->elements()) rebase.events.push_back(read_event(element));
  }
  if (auto meta = root.find("meta"); meta && meta->is_object()) rebase.meta = read_meta(*meta);
  return rebase;
}

}  // namespace vorlia
