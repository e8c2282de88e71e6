#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "fraction/fraction.hpp"
#include "score/compact_optional.hpp"
#include "score/marker_runs.hpp"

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

// The fields that few events carry. Equality is field by field: a NaN speed
// never equals anything, absent differs from empty.
struct EventDetail {
  OptionalFraction bar_length;
  std::optional<double> speed;
  std::optional<int32_t> sentence_length;
  BoxedOptional<std::string> section;
  BoxedOptional<std::string> text;

  friend bool operator==(const EventDetail&, const EventDetail&) = default;
};
// One 64-byte heap block with its allocator header.
static_assert(sizeof(EventDetail) <= 56);

// An event's rarer fields behind one pointer: none, a detail of its own
// (copied with the event), or the detail of a marker, shared by every event
// of that kind and never written, so that markers cost no heap block each.
class EventDetailBox {
 public:
  EventDetailBox() noexcept = default;
  explicit EventDetailBox(MarkerKind kind) noexcept;
  EventDetailBox(const EventDetailBox& other);
  EventDetailBox(EventDetailBox&&) noexcept = default;
  EventDetailBox& operator=(const EventDetailBox& other);
  EventDetailBox& operator=(EventDetailBox&&) noexcept = default;
  ~EventDetailBox() = default;

  explicit operator bool() const noexcept { return detail_ != nullptr; }
  const EventDetail& operator*() const noexcept { return *detail_; }
  const EventDetail* operator->() const noexcept { return detail_.get(); }
  // The marker whose shared detail this is, if it is one.
  std::optional<MarkerKind> marker() const noexcept;
  // The detail to write: made when absent, copied first when shared.
  EventDetail& own();
  void reset() noexcept { detail_.reset(); }

 private:
  // Frees an owned detail and leaves the shared ones.
  struct Release {
    void operator()(EventDetail* detail) const noexcept;
  };
  std::unique_ptr<EventDetail, Release> detail_;
};

// Most events are a tempo or a speed at a bar, and a SUS line can hold a
// million of them: the record keeps the bar and the tempo in place and the
// rest behind one pointer (see detail_of / own_detail).
struct Event {
  Fraction bar;
  OptionalFraction bpm;
  EventDetailBox detail;
};
static_assert(sizeof(Event) == 40);
// A vector that grows moves its events; a copy would duplicate every detail.
static_assert(std::is_nothrow_move_constructible_v<Event>);

// The rarer fields of an event; all absent for an event without a detail.
inline const EventDetail& detail_of(const Event& event) noexcept {
  static const EventDetail none{};
  return event.detail ? *event.detail : none;
}
// The rarer fields of an event, to write; made when the event has none.
inline EventDetail& own_detail(Event& event) { return event.detail.own(); }
// An absent detail and one with every field absent are the same event.
inline bool operator==(const Event& a, const Event& b) {
  return a.bar == b.bar && a.bpm == b.bpm && detail_of(a) == detail_of(b);
}

// The event of a marker at `bar`: its text and nothing else.
Event marker_event(Fraction bar, MarkerKind kind) noexcept;

enum class NoteKind : uint8_t { tap, directional, slide };

// Note indices and links are 32-bit, which keeps the records small; no score
// gets near 2^31 notes (64 GiB of records). kNoNote is a missing link.
inline constexpr int32_t kNoNote = -1;
inline constexpr size_t kMaxNotes = size_t{INT32_MAX};

// What a directional (its tap) or a slide point (all four) links to.
struct NoteLinks {
  int32_t tap = kNoNote;
  int32_t directional = kNoNote;
  int32_t next = kNoNote;
  int32_t head = kNoNote;

  friend bool operator==(const NoteLinks&, const NoteLinks&) = default;
};

inline constexpr int32_t kNoLinks = -1;

// One note in 32 bytes. Taps, the most common kind, carry no links; a
// directional or slide point names its record in Score::links.
struct Note {
  Fraction bar;
  int32_t lane = 0;
  int32_t width = 0;
  int32_t links = kNoLinks;
  NoteKind kind = NoteKind::tap;
  uint8_t type = 0;     // a TapType, DirectionType or SlideType code by kind
  uint8_t channel = 0;  // slide points
  bool guide = false;   // slide points

  friend bool operator==(const Note&, const Note&) = default;
};
static_assert(sizeof(Note) == 32);

// The `type` codes of a note as the charts store them; the field keeps any
// code a chart gives, so it is compared through code_of, and an unnamed code
// means nothing special.
template <class Code>
  requires std::is_enum_v<Code>
constexpr std::underlying_type_t<Code> code_of(Code code) noexcept {
  return static_cast<std::underlying_type_t<Code>>(code);
}

// A tap's type, also read through the tap link of a directional or slide point.
enum class TapType : uint8_t {
  plain = 1,            // a tap and nothing more
  critical = 2,         // makes what carries it critical
  relay_mark = 3,       // the chart JSON reader's mark on a hidden relay point
  trace = 5,            // a trace mark on the symbol; a short tick
  critical_trace = 6,   // both
  hidden = 7,           // no symbol; the tick runs to the bar line
  critical_hidden = 8,  // hidden, and critical
};
constexpr bool is_critical_code(uint8_t type) noexcept {
  return type == code_of(TapType::critical) || type == code_of(TapType::critical_trace) ||
         type == code_of(TapType::critical_hidden);
}
constexpr bool is_trace_code(uint8_t type) noexcept {
  return type == code_of(TapType::trace) || type == code_of(TapType::critical_trace);
}
constexpr bool is_hidden_code(uint8_t type) noexcept {
  return type == code_of(TapType::hidden) || type == code_of(TapType::critical_hidden);
}

// A directional note's type: where its flick arrow points, and how a slide
// body leaving a point that carries it bends.
enum class DirectionType : uint8_t {
  up = 1,          // also every unnamed code
  down = 2,        // no arrow; the body eases in
  up_left = 3,     // the diagonal arrow
  up_right = 4,    // the diagonal arrow mirrored
  down_left = 5,   // no arrow; the body eases out
  down_right = 6,  // no arrow; the body eases out
};
constexpr bool is_down_code(uint8_t type) noexcept {
  return type == code_of(DirectionType::down) || type == code_of(DirectionType::down_left) ||
         type == code_of(DirectionType::down_right);
}

// A slide or guide point's type.
enum class SlideType : uint8_t {
  skipped = 0,          // the body runs through it
  start = 1,            // draws the body from here
  end = 2,              // never continued, even by a later point of its channel
  relay = 3,            // a diamond on the body; run through when it carries a tap and no directional
  invisible_relay = 5,  // ends a body piece without a diamond; the tick runs to the bar line
};

// The type of a fever marker (a note outside the playable lanes, but not lane 0).
enum class FeverType : uint8_t {
  chance = 1,  // any other type is a super fever
};

// Lanes 2 to 13 hold the notes to play; a note on any other lane is a marker.
constexpr bool is_playable_lane(int32_t lane) noexcept { return lane >= 2 && lane <= 13; }
// The marker of a note outside the playable lanes: a skill on lane 0, else a
// fever by its type.
constexpr MarkerKind marker_kind(int32_t lane, uint8_t type) noexcept {
  if (lane == 0) return MarkerKind::skill;
  return type == code_of(FeverType::chance) ? MarkerKind::fever_chance : MarkerKind::super_fever;
}

// The type and channel codes of every reader are small (base-36 digits, a
// handful of chart codes); anything else is a broken invariant.
inline uint8_t note_code(int32_t value) {
  if (value < 0 || value > 255) throw std::out_of_range("note code outside 0..255");
  return static_cast<uint8_t>(value);
}

// A note's speed ratio, for the few that have one (chart JSON only).
struct NoteSpeedRatio {
  uint32_t note = 0;
  double ratio = 1.0;

  friend bool operator==(const NoteSpeedRatio&, const NoteSpeedRatio&) = default;
};

struct Score {
  Meta meta;
  std::vector<Note> notes;
  std::vector<NoteLinks> links;              // by Note::links
  std::vector<NoteSpeedRatio> speed_ratios;  // ascending note index
  std::vector<uint32_t> active_notes;
  // The events of a score are these and the markers, merged (see
  // score_events). A SUS reader keeps every marker in `markers`, the chart
  // JSON reader and a rebase keep them here.
  std::vector<Event> events;
  MarkerRuns markers;
};

Meta merge_meta(const Meta& current, const Meta& incoming);
// Sorts the events stably by bar, a marker after the other events of its bar
// (where the markers of linked notes go), and drops each event that equals
// the one kept before it.
void normalize_events(std::vector<Event>& events);
inline void normalize_events(Score& score) { normalize_events(score.events); }
// Whether `next` may come right after `last` in normalised events.
bool may_follow(const Event& last, const Event& next);
// Drops the events that normalize_events would drop, and leaves the others in
// their order: normalising them after this, with or without events added
// after them, gives what normalising alone gives. For events as they come.
void drop_repeated_events(std::vector<Event>& events);
void link_notes(Score& score);

// Appends a note (with `links` as its record when it is a directional or a
// slide point) and gives its index. Throws std::bad_alloc past kMaxNotes.
int32_t add_note(Score& score, Note note, const NoteLinks& links = {});
// The links of a note; all kNoNote for a tap or a note without a record.
inline const NoteLinks& links_of(const Score& score, const Note& note) noexcept {
  static constexpr NoteLinks none{};
  if (note.kind == NoteKind::tap || note.links < 0 || static_cast<size_t>(note.links) >= score.links.size())
    return none;
  return score.links[static_cast<size_t>(note.links)];
}
inline const NoteLinks& links_of(const Score& score, size_t index) noexcept {
  return links_of(score, score.notes[index]);
}
// The record of a directional or slide point, made when it has none.
NoteLinks& own_links(Score& score, size_t index);
std::optional<double> speed_ratio(const Score& score, size_t index) noexcept;

}  // namespace vorlia
