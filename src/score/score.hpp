#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fraction/fraction.hpp"

namespace vorlia {

struct Meta {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> artist;
  std::optional<std::string> genre;
  std::optional<std::string> designer;
  std::optional<std::string> difficulty;
  std::optional<std::string> playlevel;
  std::optional<std::string> songid;
  std::optional<std::string> wave;
  std::optional<std::string> waveoffset;
  std::optional<std::string> jacket;
  std::optional<std::string> background;
  std::optional<std::string> movie;
  std::optional<double> movieoffset;
  std::optional<double> basebpm;
};

// Equality is field by field: a NaN speed never equals anything, absent
// differs from empty.
struct Event {
  Fraction bar;
  std::optional<Fraction> bpm;
  std::optional<Fraction> bar_length;
  std::optional<int32_t> sentence_length;
  std::optional<double> speed;
  std::optional<std::string> section;
  std::optional<std::string> text;

  friend bool operator==(const Event&, const Event&) = default;
};

inline constexpr int64_t kNoNote = -1;

struct NoteBase {
  std::optional<double> speed_ratio;
  Fraction bar;
  int32_t lane = 0;
  int32_t width = 0;
  int32_t type = 0;
};

struct Tap : NoteBase {};

struct Directional : NoteBase {
  int64_t tap = kNoNote;
};

struct Slide : NoteBase {
  int64_t tap = kNoNote;
  int64_t directional = kNoNote;
  int64_t next = kNoNote;
  int64_t head = kNoNote;
  int32_t channel = 0;
  bool guide = false;
};

using Note = std::variant<Tap, Directional, Slide>;

inline const NoteBase& note_base(const Note& note) {
  return std::visit([](const NoteBase& base) -> const NoteBase& { return base; }, note);
}
inline NoteBase& note_base(Note& note) {
  return std::visit([](NoteBase& base) -> NoteBase& { return base; }, note);
}

struct TimelineEntry {
  Fraction time;
  Event state;
};

// Entries each timing cache may hold: a full cache is emptied before the next
// insert, so that endless distinct queries cannot grow it without bound.
inline constexpr size_t kTimingCacheLimit = 65'536;

struct Score {
  Meta meta;
  std::vector<Note> notes;
  std::vector<uint64_t> active_notes;
  std::vector<Event> events;
  // Derived from `events`; emptied by normalize_events.
  std::optional<std::vector<TimelineEntry>> timeline;
  std::unordered_map<Fraction, Fraction, FractionHash> time_cache;
  std::unordered_map<Fraction, double, FractionHash> seconds_cache;
};

Meta merge_meta(const Meta& current, const Meta& incoming);
void normalize_events(Score& score);
void link_notes(Score& score);

}  // namespace vorlia
