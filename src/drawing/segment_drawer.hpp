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
#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "lyric/lyric.hpp"
#include "notes/classify.hpp"
#include "score/score.hpp"

namespace vorlia {

/// Every note link and active index names a note of the score.
std::expected<void, DrawError> check_note_links(const Score& score);

/// "<line .../>" with the integer texts of its ends.
void append_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view class_name);

/// An event that gives its label a field; its flag is an event flag.
inline bool has_label_fields(const Event& event) noexcept {
  const EventDetail& detail = detail_of(event);
  return event.bpm || detail.bar_length || detail.section || detail.text;
}

/// Beat count of a bar: the bar length rounded up, saturated to 32 bits.
int32_t beat_count(Fraction bar_length) noexcept;

/// Draws the inside of the segments of one drawing: grid, marks, lyrics,
/// notes and slides. Built once per drawing (it indexes the notes and keeps
/// its buffers between segments); segments are drawn in ascending bar order.
/// The score must have passed check_note_links.
class SegmentDrawer {
 public:
  SegmentDrawer(const Score& score, TimeCaches& caches, const Lyric* lyric, const DrawingOptions& options,
                std::span<const OverlayMark> marks);

  /// Appends the content of one segment to `out`. Its size is not checked
  /// here: the caller tallies it first.
  void draw(Segment segment, std::string& out);

  /// Adds to `tally` what draw() appends for the segment's grid, bar and
  /// event flags and speed marks: work per bar, none per event or note.
  void tally_grid(Segment segment, SizeTally& tally) const;
  /// Adds the rest of the segment: overlay marks, labels, lyrics and notes.
  /// Segments are tallied in ascending bar order, as they are drawn.
  void tally_content(Segment segment, SizeTally& tally);

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // The points of one slide that stop the body walk, from its first point.
  struct Chain {
    size_t first = 0;
    size_t count = 0;
    Fraction low;
    Fraction high;
  };

  // One entry of the event walk: a score event, or the plain entry of a bar.
  struct Entry {
    Fraction bar;
    const Event* event;  ///< null for a bar's own entry
  };

  struct BodyPiece {
    double left_from, right_from, y_from;
    double left_to, right_to, y_to;
    double control_from_y, control_to_y;
  };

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

  // Indexing, once per drawing.
  void index_notes();
  size_t chain_of(int64_t index);
  template <class OnPiece>
  void walk_body(int64_t start, OnPiece&& on_piece);

  // The parts of one visited note, in drawing order, handed to `parts`:
  // body(index), note(index) and arrow(index), at most one arrow per note.
  template <class Parts>
  void visit_parts(int64_t index, Parts&& parts) const;

  // The note passes.
  void collect_visits(Fraction low, Fraction high);
  bool chain_visited(size_t chain, Fraction low, Fraction high) const;
  void draw_notes(std::string& out);
  Fraction tick_value(size_t position) const;
  void draw_tick(std::string& out, size_t position);
  NoteLook note_look(int64_t index) const;
  std::string_view trace_name(int64_t index, bool critical) const;
  void draw_note(std::string& out, int64_t index);
  ArrowLook arrow_look(int64_t index) const;
  void draw_flick_arrow(std::string& out, int64_t index);
  // Fills pieces_ for the body that starts at `index`; the relay diamonds
  // along it go to `relays` when given. True when it passes a relay.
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
  std::span<const size_t> lyric_range(Segment segment) const;
  void draw_lyrics(std::string& out);

  // Sizes for the tally.
  ElementSize image_size(std::string_view name) const;
  ElementSize position_size(size_t position);
  ElementSize note_size(int64_t index) const;
  ElementSize arrow_size(int64_t index) const;
  ElementSize body_size(int64_t index);
  // The pieces of the body walk from a slide point and the relay images it
  // passes.
  struct BodyCount {
    uint64_t pieces = 0;
    ElementSize relays;
  };
  BodyCount body_count(int64_t start);
  BodyCount walked_body_count(int64_t start);
  ElementSize label_size(std::pair<size_t, size_t> run) const;

  const Event& state_at(Fraction bar) const;
  double seconds(Fraction bar) const;
  double y_of(Fraction bar) const { return geometry_->y_of(bar); }
  double note_center(const Note& note) const;
  const NoteLinks& links(int64_t index) const { return links_of(score_, notes_[size_t(index)]); }
  void append_image(std::string& out, std::string_view name) const;

  const Score& score_;
  TimeCaches& caches_;
  std::span<const Note> notes_;
  const std::vector<TimelineEntry>& timeline_;
  const Lyric* lyric_;
  const DrawingOptions& options_;
  std::span<const OverlayMark> marks_;
  const double lane_width_;
  const double margin_x_;
  const double lanes_width_;
  const double segment_width_;

  // Per active position.
  std::vector<TickClass> tick_classes_;
  std::vector<size_t> next_labelled_;
  std::vector<size_t> position_chain_;  ///< kNone for taps and directionals
  std::vector<Fraction> reach_low_;     ///< lowest bar that makes the note visited
  std::vector<Fraction> reach_high_;
  std::vector<ElementSize> position_sizes_;  ///< filled on a position's first tally
  std::vector<Fraction> tick_values_;        ///< labelled ticks, with the size
  std::vector<uint8_t> position_sized_;
  // Slides.
  std::vector<size_t> chain_of_head_;
  std::vector<Chain> chains_;
  std::vector<Fraction> chain_bars_;
  std::vector<int64_t> relay_scratch_;
  std::vector<BodyCount> body_counts_;  ///< by note, filled as the tally asks
  std::vector<uint8_t> body_counted_;
  std::vector<std::pair<int64_t, ElementSize>> body_stack_;  ///< pieces of a walk being counted
  mutable std::vector<uint32_t> chain_stamp_;
  mutable std::vector<uint8_t> chain_verdict_;
  uint32_t stamp_ = 0;
  // Visit sweep over positions ordered by reach_low_.
  std::vector<size_t> by_reach_low_;
  size_t sweep_next_ = 0;
  std::vector<size_t> live_;
  std::vector<size_t> visited_;
  std::optional<Fraction> last_low_;
  // Lyric words ordered by bar.
  std::vector<size_t> lyric_order_;
  std::vector<size_t> lyric_hits_;
  // Events by the element they draw in every segment.
  uint64_t speed_events_ = 0;
  uint64_t flag_events_ = 0;
  uint64_t plain_events_ = 0;

  // The current segment.
  Segment segment_;
  std::optional<SegmentGeometry> geometry_;

  std::vector<int64_t> relay_bodies_;  ///< the segment's bodies that pass relays, once per body drawn
  std::vector<Entry> entries_;
  std::vector<std::pair<size_t, size_t>> runs_;
  std::vector<BodyPiece> pieces_;
  std::string label_;
};

// Slide points that a body runs through without stopping.
inline bool passed_over(const Note& point, const NoteLinks& links) noexcept {
  return point.type == 0 || (point.type == 3 && links.directional == kNoNote && links.tap != kNoNote);
}

template <class OnPiece>
inline void SegmentDrawer::walk_body(int64_t start, OnPiece&& on_piece) {
  // A valid chain passes every note at most once; the bound ends a cycle.
  size_t steps = 0;
  int64_t from = start;
  for (;;) {
    const Note& point = notes_[size_t(from)];
    if (point.kind != NoteKind::slide || point.type == 2 || links(from).next == kNoNote) return;
    relay_scratch_.clear();
    int64_t to = links(from).next;
    for (;;) {
      if (++steps > notes_.size()) return;
      const Note& next = notes_[size_t(to)];
      if (next.kind != NoteKind::slide) return;
      const NoteLinks& next_links = links(to);
      if (next.type == 3) relay_scratch_.push_back(to);
      if (!passed_over(next, next_links)) break;
      if (next_links.next == kNoNote) return;
      to = next_links.next;
    }
    on_piece(from, to, std::span<const int64_t>(relay_scratch_));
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
      if (note.type == 1) parts.body(index);
      if (point.tap != kNoNote) parts.note(point.tap);
      if (point.directional != kNoNote) parts.arrow(index);
    } else if (note.type == 1) {
      parts.body(index);
      parts.note(index);
    } else if (note.type == 2) {
      if (point.directional != kNoNote) parts.arrow(index);
      parts.note(index);
    }
  }
}

}  // namespace vorlia
