/*
 * Derives a note's critical flag and its tick mark class by following the index links a note keeps
 * to the notes it absorbed. links_of gives a note's NoteLinks, and the helpers here resolve those
 * indices against score.notes, check the linked note's kind and test its type code. A tap decides
 * from its own type, and a directional decides from its linked tap. A slide point decides from its
 * tap and directional, and for criticality also from the head of its slide.
 */
#include "notes/classify.hpp"

namespace vorlia {

namespace {

// Links come from link_notes or a reader and are valid; an index outside the
// list is still treated as no link rather than followed.
const Note* linked(const Score& score, int64_t index) {
  // The sign is checked first so the unsigned comparison never sees a negative index.
  if (index < 0 || static_cast<uint64_t>(index) >= score.notes.size()) return nullptr;
  return &score.notes[static_cast<size_t>(index)];
}

const Note* linked_as(const Score& score, int64_t index, NoteKind kind) {
  const Note* note = linked(score, index);
  return note && note->kind == kind ? note : nullptr;
}

bool links_type(const Score& score, int64_t index, bool (*test)(uint8_t)) {
  const Note* note = linked(score, index);
  return note && test(note->type);
}

bool directional_tap_is(const Score& score, int64_t directional, bool (*test)(uint8_t)) {
  const Note* d = linked_as(score, directional, NoteKind::directional);
  // The directional's own tap is two links away from the slide point that asked.
  return d && links_type(score, links_of(score, *d).tap, test);
}

bool carries_critical(const NoteLinks& slide, const Score& score) {
  return links_type(score, slide.tap, is_critical_code) ||
         directional_tap_is(score, slide.directional, is_critical_code);
}

TickClass guide_tick(const NoteLinks& slide, const Score& score) {
  const Note* tap = linked(score, slide.tap);
  // A tap that is neither trace nor hidden decides the guide's tick before the directional is
  // looked at.
  if (tap && !is_trace_code(tap->type) && !is_hidden_code(tap->type)) return kTickLabelled;
  // With no directional, any remaining tap is trace or hidden and gives a short tick; no tap at
  // all reaches to the bar line.
  if (slide.directional == kNoNote) return tap ? kTickShort : kTickToBarLine;
  const Note* directional = linked_as(score, slide.directional, NoteKind::directional);
  if (!directional) return kTickShort;
  const NoteLinks& its = links_of(score, *directional);
  // A directional with no tap of its own is labelled; one with a trace tap is short.
  if (its.tap == kNoNote) return kTickLabelled;
  return links_type(score, its.tap, is_trace_code) ? kTickShort : kTickLabelled;
}

}  // namespace

bool is_critical(const Note& note, const Score& score) {
  if (note.kind == NoteKind::tap) return is_critical_code(note.type);
  const NoteLinks& links = links_of(score, note);
  if (note.kind == NoteKind::directional) return links_type(score, links.tap, is_critical_code);
  if (carries_critical(links, score)) return true;
  // When the point's own links carry nothing critical, its slide head is checked, one level only.
  const Note* head = linked_as(score, links.head, NoteKind::slide);
  return head && carries_critical(links_of(score, *head), score);
}

bool is_trace(int64_t tap, int64_t directional, const Score& score) {
  return links_type(score, tap, is_trace_code) || directional_tap_is(score, directional, is_trace_code);
}

TickClass tick_class(const Note& note, const Score& score) {
  if (note.kind == NoteKind::tap) {
    if (is_trace_code(note.type)) return kTickShort;
    return is_hidden_code(note.type) ? kTickToBarLine : kTickLabelled;
  }
  const NoteLinks& links = links_of(score, note);
  if (note.kind == NoteKind::directional)
    return links_type(score, links.tap, is_trace_code) ? kTickShort : kTickLabelled;
  // A hidden tap is tested before the guide, relay and trace rules, so it outranks all of them for
  // slide points.
  if (links_type(score, links.tap, is_hidden_code)) return kTickToBarLine;
  if (note.guide) return guide_tick(links, score);
  // The invisible relay test comes before the trace test, so a trace tap cannot shorten it.
  if (note.type == code_of(SlideType::invisible_relay)) return kTickToBarLine;
  if (is_trace(links.tap, links.directional, score)) return kTickShort;
  return note.type == code_of(SlideType::relay) ? kTickShort : kTickLabelled;
}

}  // namespace vorlia
