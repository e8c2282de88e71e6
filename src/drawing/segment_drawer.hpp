#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drawing/document_size.hpp"
#include "drawing/draw_error.hpp"
#include "drawing/element_writer.hpp"
#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "lyric/lyric.hpp"
#include "notes/classify.hpp"
#include "score/score.hpp"

namespace vorlia {

// Every note link and active index names a note of the score.
std::expected<void, DrawError> check_note_links(const Score& score);

// "<line .../>" with the integer texts of its ends.
void append_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view class_name);

// An event that gives its label a field; its flag is an event flag.
inline bool has_label_fields(const Event& event) noexcept {
  const EventDetail& detail = detail_of(event);
  return event.bpm || detail.bar_length || detail.section || detail.text;
}

// Beat count of a bar: the bar length rounded up, saturated to 32 bits.
int32_t beat_count(Fraction bar_length) noexcept;

// Slide points that a body runs through without stopping.
inline bool passed_over(const Note& point, const NoteLinks& links) noexcept {
  return point.type == code_of(SlideType::skipped) ||
         (point.type == code_of(SlideType::relay) && links.directional == kNoNote && links.tap != kNoNote);
}

// Calls `on_piece(from, to, relays)` for each piece of the slide body that
// starts at `start`: from one point that stops the walk to the next, with
// the relay points between them (gathered in `relays`).
template <class OnPiece>
void walk_body(const Score& score, int64_t start, std::vector<int64_t>& relays, OnPiece&& on_piece);

inline constexpr size_t kNoPosition = static_cast<size_t>(-1);

// The points of one slide that stop the body walk, from its first point.
struct SlideChain {
  size_t first = 0;  // into NoteIndex::chain_bars
  size_t count = 0;
  Fraction low;
  Fraction high;
};

// What one drawing knows of its notes and events, worked out once before
// the first segment. Positions are indexes into the score's active notes.
struct NoteIndex {
  std::vector<TickClass> tick_classes;
  std::vector<size_t> next_labelled;   // kNoPosition when none follows
  std::vector<size_t> position_chain;  // kNoPosition for taps and directionals
  std::vector<Fraction> reach_low;     // lowest bar that makes the note visited
  std::vector<Fraction> reach_high;
  std::vector<size_t> by_reach_low;   // positions, ascending by reach_low
  std::vector<size_t> chain_of_head;  // by note; kNoPosition where no chain starts
  std::vector<SlideChain> chains;
  std::vector<Fraction> chain_bars;
  // Events by the element they draw in every segment.
  uint64_t speed_events = 0;
  uint64_t flag_events = 0;
  uint64_t plain_events = 0;
};

// The score must have passed check_note_links; `events` are all of its
// events in order, as the drawer lays them out.
NoteIndex index_notes(const Score& score, std::span<const Event> events);

// Which positions a segment visits, found by a sweep over NoteIndex::
// by_reach_low that carries on from one segment to the next above it.
struct VisitSweep {
  size_t next = 0;  // into by_reach_low
  std::vector<size_t> live;
  std::vector<size_t> visited;  // of the last segment swept, ascending
  std::optional<Fraction> last_low;
  // A chain's verdict, kept for the segment whose stamp it bears.
  std::vector<uint32_t> chain_stamp;
  std::vector<uint8_t> chain_verdict;
  uint32_t stamp = 0;
};

// A sweep that has visited nothing yet, with room for the index's chains.
VisitSweep start_sweep(const NoteIndex& index);
// Fills `sweep.visited` with the positions visited between `low` and
// `high`. Cheapest in ascending order; a lower `low` starts over.
void collect_visits(VisitSweep& sweep, const NoteIndex& index, Fraction low, Fraction high);

// The words of a lyric ordered by bar, stably.
struct LyricOrder {
  const Lyric* lyric = nullptr;
  std::vector<size_t> by_bar;
};

LyricOrder order_lyric(const Lyric* lyric);
// Words from one bar before the segment to one bar past it, by bar.
std::span<const size_t> lyric_range(const LyricOrder& order, Segment segment);

// The pieces of the body walk from a slide point and the relay images it
// passes.
struct BodyCount {
  uint64_t pieces = 0;
  ElementSize relays;
};

// Sizes the tally has worked out, by position and by note, and the ticks'
// values that drawing then takes from them.
struct SizeMemo {
  std::vector<ElementSize> position_sizes;  // filled on a position's first tally
  std::vector<Fraction> tick_values;        // labelled ticks, with the size
  std::vector<uint8_t> position_sized;
  std::vector<BodyCount> body_counts;  // by note, filled as the tally asks
  std::vector<uint8_t> body_counted;
  std::vector<std::pair<int64_t, ElementSize>> body_stack;  // pieces of a walk being counted
};

// Nothing sized yet, with room for `positions` active notes.
SizeMemo empty_size_memo(size_t positions);

// One entry of the event walk: a score event, or the plain entry of a bar.
struct EventEntry {
  Fraction bar;
  const Event* event;  // null for a bar's own entry
};

struct BodyPiece {
  double left_from, right_from, y_from;
  double left_to, right_to, y_to;
  double control_from_y, control_to_y;
};

// What a drawing works out once and then reuses in every segment: every
// segment draws the flag of every event, and a note's seconds place its
// symbol, tick, arrow and each body piece that ends on it.
struct DrawingMemo {
  std::vector<double> note_seconds;      // by note; NaN until first asked
  std::vector<double> event_seconds;     // by event; NaN until first asked
  std::vector<std::string> speed_texts;  // by event; empty until first drawn
};

// Nothing worked out yet, with room for the score's notes and events.
DrawingMemo empty_drawing_memo(const Score& score);

// What one segment is drawn from, refilled for each: kept from segment to
// segment so that their room is allocated once.
struct SegmentBuffers {
  std::vector<EventEntry> entries;
  std::vector<std::pair<size_t, size_t>> runs;  // entries that share a label
  std::string label;
  std::vector<size_t> lyric_hits;
  std::vector<BodyPiece> pieces;      // of the body being drawn
  std::vector<int64_t> relays;        // of the body piece being walked
  std::vector<int64_t> relay_bodies;  // the segment's bodies that pass relays, once per body drawn
};

// Draws the inside of the segments of one drawing: grid, marks, lyrics,
// notes and slides. Built once per drawing; segments are drawn in ascending
// bar order. The score must have passed check_note_links.
class SegmentDrawer {
 public:
  SegmentDrawer(const Score& score, TimeCaches& caches, const Lyric* lyric, const DrawingOptions& options,
                std::span<const OverlayMark> marks);

  // Appends the content of one segment to `out`. Its size is not checked
  // here: the caller tallies it first.
  void draw(Segment segment, std::string& out);

  // Adds to `tally` what draw() appends for the segment's grid, bar and
  // event flags and speed marks: work per bar, none per event or note.
  void tally_grid(Segment segment, SizeTally& tally) const;
  // Adds the rest of the segment: overlay marks, labels, lyrics and notes.
  // Segments are tallied in ascending bar order, as they are drawn.
  void tally_content(Segment segment, SizeTally& tally);

 private:
  // How a note is drawn: its symbol kind and whether a trace mark goes with it.
  struct NoteLook {
    bool shown = false;
    bool trace = false;
    bool critical = false;
    int kind = 0;
  };

  struct ArrowLook {
    bool shown = false;
    bool critical = false;
    bool up_left = false;
    bool up_right = false;
    int32_t size = 0;
  };

  template <class OnPiece>
  void walk_body(int64_t start, OnPiece&& on_piece) {
    vorlia::walk_body(score_, start, buffers_.relays, on_piece);
  }

  // The parts of one visited note, in drawing order, handed to `parts`:
  // body(index), note(index) and arrow(index), at most one arrow per note.
  template <class Parts>
  void visit_parts(int64_t index, Parts&& parts) const;

  // The note passes.
  void draw_notes(std::string& out);
  Fraction tick_value(size_t position) const;
  void draw_tick(std::string& out, size_t position);
  NoteLook note_look(int64_t index) const;
  std::string_view trace_name(int64_t index, bool critical) const;
  void draw_note(std::string& out, int64_t index);
  ArrowLook arrow_look(int64_t index) const;
  void draw_flick_arrow(std::string& out, int64_t index);
  // Fills the pieces buffer for the body that starts at `index`; the relay
  // diamonds along it go to `relays` when given. True when it passes a relay.
  bool body_pieces(int64_t index, std::string* relays);
  void draw_slide_body(std::string& out, int64_t index);
  void draw_relay(std::string& out, int64_t relay, const BodyPiece& piece);

  // The main part: grid, marks, flags, labels, lyrics; speed marks last.
  void draw_grid(std::string& out);
  void draw_marks(std::string& out);
  bool mark_shown(const OverlayMark& mark, Segment segment) const;
  void plan_events(Segment segment);
  void draw_events(std::string& out);
  void draw_speed(std::string& out);
  bool label_shown(std::pair<size_t, size_t> run, Segment segment) const;
  void draw_label(std::string& out, std::pair<size_t, size_t> run);
  void draw_lyrics(std::string& out);

  // Sizes for the tally.
  ElementSize image_size(std::string_view name) const;
  ElementSize position_size(size_t position);
  ElementSize note_size(int64_t index) const;
  ElementSize arrow_size(int64_t index) const;
  ElementSize body_size(int64_t index);
  BodyCount body_count(int64_t start);
  BodyCount walked_body_count(int64_t start);
  ElementSize label_size(std::pair<size_t, size_t> run) const;

  const Event& state_at(Fraction bar) const;
  double seconds(Fraction bar) const;
  double y_of(Fraction bar) const { return geometry_->y_of(bar); }
  // The y of a note or of an entry, from seconds looked up once a drawing.
  double note_y(int64_t index);
  double entry_y(const EventEntry& entry);
  // Where an event of the score stands in its list.
  size_t event_index(const Event& event) const noexcept { return size_t(&event - events_.data()); }
  double note_center(const Note& note) const;
  const NoteLinks& links(int64_t index) const { return links_of(score_, notes_[size_t(index)]); }
  void start_image(ElementWriter& image, std::string_view name) const;

  // What the drawing is of.
  const Score& score_;
  TimeCaches& caches_;
  std::span<const Note> notes_;
  // The events in one list, where entries and memos point: the score's own
  // unless it has markers, which are laid out for the drawing.
  std::vector<Event> laid_out_events_;
  std::span<const Event> events_;
  const std::vector<TimelineEntry>& timeline_;
  const DrawingOptions& options_;
  std::span<const OverlayMark> marks_;
  const double lane_width_;
  const double margin_x_;
  const double lanes_width_;
  const double segment_width_;

  NoteIndex index_;
  VisitSweep sweep_;
  LyricOrder lyric_;
  SizeMemo sizes_;
  SegmentBuffers buffers_;
  DrawingMemo memo_;

  // The current segment.
  Segment segment_;
  std::optional<SegmentGeometry> geometry_;
};

template <class OnPiece>
void walk_body(const Score& score, int64_t start, std::vector<int64_t>& relays, OnPiece&& on_piece) {
  const std::span<const Note> notes = score.notes;
  auto links = [&](int64_t index) -> const NoteLinks& { return links_of(score, notes[size_t(index)]); };
  // A valid chain passes every note at most once; the bound ends a cycle.
  size_t steps = 0;
  int64_t from = start;
  for (;;) {
    const Note& point = notes[size_t(from)];
    if (point.kind != NoteKind::slide || point.type == code_of(SlideType::end) || links(from).next == kNoNote) return;
    relays.clear();
    int64_t to = links(from).next;
    for (;;) {
      if (++steps > notes.size()) return;
      const Note& next = notes[size_t(to)];
      if (next.kind != NoteKind::slide) return;
      const NoteLinks& next_links = links(to);
      if (next.type == code_of(SlideType::relay)) relays.push_back(to);
      if (!passed_over(next, next_links)) break;
      if (next_links.next == kNoNote) return;
      to = next_links.next;
    }
    on_piece(from, to, std::span<const int64_t>(relays));
    from = to;
  }
}

template <class Parts>
inline void SegmentDrawer::visit_parts(int64_t index, Parts&& parts) const {
  const Note& note = notes_[size_t(index)];
  if (note.kind == NoteKind::tap) {
    parts.note(index);
  } else if (note.kind == NoteKind::directional) {
    parts.arrow(index);
    parts.note(index);
  } else {
    const NoteLinks& point = links(index);
    if (note.guide) {
      if (note.type == code_of(SlideType::start)) parts.body(index);
      if (point.tap != kNoNote) parts.note(point.tap);
      if (point.directional != kNoNote) parts.arrow(index);
    } else if (note.type == code_of(SlideType::start)) {
      parts.body(index);
      parts.note(index);
    } else if (note.type == code_of(SlideType::end)) {
      if (point.directional != kNoNote) parts.arrow(index);
      parts.note(index);
    }
  }
}

}  // namespace vorlia
