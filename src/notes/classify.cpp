#include "notes/classify.hpp"

namespace vorlia {

namespace {

bool is_critical_code(int32_t type) { return type == 2 || type == 6 || type == 8; }
bool is_trace_code(int32_t type) { return type == 5 || type == 6; }
bool is_hidden_code(int32_t type) { return type == 7 || type == 8; }

// Links come from link_notes or a reader and are valid; an index outside the
// list is still treated as no link rather than followed.
const Note* linked(std::span<const Note> notes, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= notes.size()) return nullptr;
  return &notes[static_cast<size_t>(index)];
}

template <class Kind>
const Kind* linked_as(std::span<const Note> notes, int64_t index) {
  const Note* note = linked(notes, index);
  return note ? std::get_if<Kind>(note) : nullptr;
}

bool links_type(std::span<const Note> notes, int64_t index, bool (*test)(int32_t)) {
  const Note* note = linked(notes, index);
  return note && test(note_base(*note).type);
}

bool directional_tap_is(std::span<const Note> notes, int64_t directional, bool (*test)(int32_t)) {
  const Directional* d = linked_as<Directional>(notes, directional);
  return d && links_type(notes, d->tap, test);
}

bool carries_critical(const Slide& slide, std::span<const Note> notes) {
  return links_type(notes, slide.tap, is_critical_code) ||
         directional_tap_is(notes, slide.directional, is_critical_code);
}

TickClass guide_tick(const Slide& slide, std::span<const Note> notes) {
  const Note* tap = linked(notes, slide.tap);
  if (tap) {
    int32_t type = note_base(*tap).type;
    if (type < 5 || type > 8) return kTickLabelled;
  }
  if (slide.directional == kNoNote) return tap ? kTickShort : kTickToBarLine;
  const Directional* directional = linked_as<Directional>(notes, slide.directional);
  if (!directional) return kTickShort;
  if (directional->tap == kNoNote) return kTickLabelled;
  return links_type(notes, directional->tap, is_trace_code) ? kTickShort : kTickLabelled;
}

}  // namespace

bool is_critical(const Note& note, std::span<const Note> notes) {
  if (const auto* tap = std::get_if<Tap>(&note)) return is_critical_code(tap->type);
  if (const auto* directional = std::get_if<Directional>(&note))
    return links_type(notes, directional->tap, is_critical_code);
  const Slide& slide = std::get<Slide>(note);
  if (carries_critical(slide, notes)) return true;
  const Slide* head = linked_as<Slide>(notes, slide.head);
  return head && carries_critical(*head, notes);
}

bool is_trace(int64_t tap, int64_t directional, std::span<const Note> notes) {
  return links_type(notes, tap, is_trace_code) || directional_tap_is(notes, directional, is_trace_code);
}

TickClass tick_class(const Note& note, std::span<const Note> notes) {
  if (const auto* tap = std::get_if<Tap>(&note)) {
    if (is_trace_code(tap->type)) return kTickShort;
    return is_hidden_code(tap->type) ? kTickToBarLine : kTickLabelled;
  }
  if (const auto* directional = std::get_if<Directional>(&note))
    return links_type(notes, directional->tap, is_trace_code) ? kTickShort : kTickLabelled;
  const Slide& slide = std::get<Slide>(note);
  if (links_type(notes, slide.tap, is_hidden_code)) return kTickToBarLine;
  if (slide.guide) return guide_tick(slide, notes);
  if (slide.type == 5) return kTickToBarLine;
  if (is_trace(slide.tap, slide.directional, notes)) return kTickShort;
  return slide.type == 3 ? kTickShort : kTickLabelled;
}

}  // namespace vorlia
