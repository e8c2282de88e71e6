#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fraction/fraction.hpp"
#include "score/score.hpp"

// Small builders for the values the core tests write out by hand.
namespace vorlia::test_values {

inline Fraction frac(int64_t n, int64_t d = 1) { return *new_fraction(n, d); }

inline Event at(Fraction bar) {
  Event event;
  event.bar = bar;
  return event;
}
inline Event tempo(Fraction bar, Fraction bpm) {
  Event event = at(bar);
  event.bpm = bpm;
  return event;
}
inline Event length(Fraction bar, Fraction bar_length) {
  Event event = at(bar);
  own_detail(event).bar_length = bar_length;
  return event;
}
inline Event speed(Fraction bar, double value) {
  Event event = at(bar);
  own_detail(event).speed = value;
  return event;
}
inline Event text(Fraction bar, std::string value) {
  Event event = at(bar);
  own_detail(event).text = std::move(value);
  return event;
}

// A note and the links it is to have, for scores written out by hand.
struct NoteSpec {
  Note note;
  NoteLinks links;
};

inline NoteSpec note_spec(NoteKind kind, Fraction bar, int32_t lane, int32_t width, int32_t type) {
  NoteSpec spec;
  spec.note.kind = kind;
  spec.note.bar = bar;
  spec.note.lane = lane;
  spec.note.width = width;
  spec.note.type = note_code(type);
  return spec;
}

// Appends the notes in order, each directional and slide point with its record.
inline void add_notes(Score& score, const std::vector<NoteSpec>& notes) {
  for (const NoteSpec& spec : notes) add_note(score, spec.note, spec.links);
}

inline Score score_with(const std::vector<NoteSpec>& notes) {
  Score score;
  add_notes(score, notes);
  return score;
}

inline Note note_at(NoteKind kind, Fraction bar, int32_t lane, int32_t width, int32_t type) {
  return note_spec(kind, bar, lane, width, type).note;
}
inline Note tap(Fraction bar, int32_t lane = 2, int32_t width = 1, int32_t type = 1) {
  return note_at(NoteKind::tap, bar, lane, width, type);
}
inline Note flick(Fraction bar, int32_t lane, int32_t width, int32_t direction = 1) {
  return note_at(NoteKind::directional, bar, lane, width, direction);
}

// Notes without link records and events, linked and normalised like a read chart.
inline Score make_score(std::vector<Note> notes, std::vector<Event> events = {}) {
  Score score;
  score.notes = std::move(notes);
  score.events = std::move(events);
  link_notes(score);
  normalize_events(score);
  return score;
}

// Taps on lane 2 at the given bars, linked and normalised like a read chart.
inline Score tap_score(const std::vector<Fraction>& bars, std::vector<Event> events = {}) {
  std::vector<Note> taps;
  for (Fraction bar : bars) taps.push_back(tap(bar));
  return make_score(std::move(taps), std::move(events));
}

}  // namespace vorlia::test_values
