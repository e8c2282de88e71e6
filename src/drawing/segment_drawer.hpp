#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "lyric/lyric.hpp"
#include "notes/classify.hpp"
#include "score/score.hpp"

namespace vorlia {

/// Every note link and active index names a note of the score.
std::expected<void, DrawError> check_note_links(const Score& score);

/// Refuses, before anything is drawn, segments whose lanes, bar and beat
/// lines and event flags alone would take the document (of which `written`
/// bytes exist) past kMaxDocumentBytes: one absurd bar length could ask for
/// billions of beat lines.
std::expected<void, DrawError> check_grid_size(Score& score, const DrawingOptions& options,
                                               std::span<const Segment> segments, size_t written);

/// "<line .../>" with the integer texts of its ends.
void append_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view class_name);

/// Beat count of a bar: the bar length rounded up, saturated to 32 bits.
int32_t beat_count(Fraction bar_length) noexcept;

/// Draws the inside of the segments of one drawing: grid, marks, lyrics,
/// notes and slides. Built once per drawing (it indexes the notes and keeps
/// its buffers between segments); segments are drawn in ascending bar order.
/// The score must have passed check_note_links.
class SegmentDrawer {
 public:
  SegmentDrawer(Score& score, const Lyric* lyric, const DrawingOptions& options, std::span<const OverlayMark> marks);

  /// Refuses, before anything is drawn, segments whose slide bodies alone
  /// would take the document (of which `written` bytes exist) past
  /// kMaxDocumentBytes. A body runs from each slide start to the next end of
  /// its chain and is drawn in every segment the chain crosses, so a chain of
  /// thousands of starts without an end asks for billions of curve pieces.
  std::expected<void, DrawError> check_slide_size(std::span<const Segment> segments, size_t written);

  /// Appends the content of one segment to `out`, which also counts against
  /// the document size limit.
  std::expected<void, DrawError> draw(Segment segment, std::string& out);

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

  // Indexing, once per drawing.
  void index_notes();
  size_t chain_of(int64_t index);
  template <class OnPiece>
  void walk_body(int64_t start, OnPiece&& on_piece);
  std::vector<uint64_t> body_piece_counts() const;

  // The note loop and its pieces.
  void collect_visits(Fraction low, Fraction high);
  bool chain_visited(size_t chain, Fraction low, Fraction high) const;
  void draw_notes();
  void draw_tick(size_t position);
  void draw_note(int64_t index);
  void draw_flick_arrow(int64_t index);
  void draw_slide_body(int64_t index);
  void draw_relay(int64_t relay, const BodyPiece& piece);

  // The main part: grid, marks, flags, labels, lyrics.
  void draw_grid(std::string& out);
  void draw_marks(std::string& out);
  void draw_events(std::string& out);
  void draw_label(std::string& out, std::pair<size_t, size_t> run);
  void draw_lyrics(std::string& out);

  const Event& state_at(Fraction bar) const;
  double seconds(Fraction bar) const;
  double y_of(Fraction bar) const { return geometry_->y_of(bar); }
  double note_center(const NoteBase& note) const;
  void append_image(std::string& out, std::string_view name) const;

  Score& score_;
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
  // Slides.
  std::vector<size_t> chain_of_head_;
  std::vector<Chain> chains_;
  std::vector<Fraction> chain_bars_;
  std::vector<int64_t> relay_scratch_;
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

  // The current segment.
  Segment segment_;
  std::optional<SegmentGeometry> geometry_;

  // Buffers, in the order they are joined after the main part.
  std::string slides_;
  std::string symbols_;
  std::string relays_;
  std::string arrows_;
  std::vector<size_t> arrow_starts_;
  std::string ticks_;
  std::string speed_;
  std::vector<Entry> entries_;
  std::vector<std::pair<size_t, size_t>> runs_;
  std::vector<BodyPiece> pieces_;
  std::string label_;
};

// Slide points that a body runs through without stopping.
inline bool passed_over(const Slide& point) noexcept {
  return point.type == 0 || (point.type == 3 && point.directional == kNoNote && point.tap != kNoNote);
}

template <class OnPiece>
inline void SegmentDrawer::walk_body(int64_t start, OnPiece&& on_piece) {
  // A valid chain passes every note at most once; the bound ends a cycle.
  size_t steps = 0;
  int64_t from = start;
  for (;;) {
    const auto* point = std::get_if<Slide>(&notes_[from]);
    if (point == nullptr || point->type == 2 || point->next == kNoNote) return;
    relay_scratch_.clear();
    int64_t to = point->next;
    for (;;) {
      if (++steps > notes_.size()) return;
      const auto* next = std::get_if<Slide>(&notes_[to]);
      if (next == nullptr) return;
      if (next->type == 3) relay_scratch_.push_back(to);
      if (!passed_over(*next)) break;
      if (next->next == kNoNote) return;
      to = next->next;
    }
    on_piece(from, to, std::span<const int64_t>(relay_scratch_));
    from = to;
  }
}

}  // namespace vorlia
