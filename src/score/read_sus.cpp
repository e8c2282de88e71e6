#include "score/read_sus.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "line/sus_item.hpp"
#include "line/sus_line.hpp"
#include "score/marker_runs.hpp"
#include "score/meta_names.hpp"

namespace vorlia {

namespace {

NoteKind note_kind(SusNoteKind kind) {
  switch (kind) {
    case SusNoteKind::tap:
      return NoteKind::tap;
    case SusNoteKind::directional:
      return NoteKind::directional;
    case SusNoteKind::slide:
      return NoteKind::slide;
  }
  throw std::out_of_range("unknown note kind");
}

// Applies each item as the line reader makes it.
class SusAssembly final : public SusItemSink {
 public:
  explicit SusAssembly(Score& score) : score_(score), markers_(score.markers) {}

  void read_line(const SusLine& line, SusMatcher& matcher) {
    line_ = &line;
    line_has_marker_ = false;
    sus_line_items(line, matcher, *this);
  }

  void take(SusItem& item) override {
    std::visit([this](auto& value) { apply(value); }, item);
  }

  // A marker needs no bar of its own: its run keeps the line's measure and length.
  bool takes_pairs(int32_t lane) const override { return !is_playable_lane(lane); }

  void finish() {
    // Markers never reach the notes, so the linker adds no events.
    link_notes(score_);
    if (!in_order_) normalize_events(score_);
    markers_.finish();
  }

 private:
  void apply(BarLength& item) {
    Event event;
    event.bar = fraction_from_int(item.measure);
    own_detail(event).bar_length = item.length;
    add_event(std::move(event));
  }
  void apply(Header& item) {
    if (auto meta = header_meta(item.name, item.value)) score_.meta = merge_meta(score_.meta, *meta);
  }
  void apply(TicksPerBeat& item) { ticks_per_beat_ = item.value; }
  void apply(HiSpeed&) {}
  // The linker gives directionals and slide points their link records.
  void apply(SusNote& item) {
    if (score_.notes.size() >= kMaxNotes) throw std::bad_alloc();
    score_.notes.push_back(Note{.bar = item.bar,
                                .lane = item.lane,
                                .width = item.width,
                                .kind = note_kind(item.kind),
                                .type = item.type,
                                .channel = item.channel,
                                .guide = item.guide});
  }

  void apply(SusPairs& item) {
    if (!std::exchange(line_has_marker_, true)) markers_.start_line(item.measure, item.count, sus_pair_count(*line_));
    for (const SusPair& pair : item.pairs) markers_.add(pair.character, marker_kind(item.lane, pair.type));
  }

  void apply(SpeedTable& item) {
    // With zero ticks per beat a tick has no bar position.
    if (ticks_per_beat_ <= 0) return;
    __int128 ticks_per_measure = __int128{4} * ticks_per_beat_;
    expect_events(item.points.size());
    for (const SpeedPoint& point : item.points) {
      auto bar = reduce_fraction(point.measure * ticks_per_measure + point.tick, ticks_per_measure);
      if (!bar) continue;
      Event event;
      event.bar = *bar;
      own_detail(event).speed = point.speed;
      add_event(std::move(event));
    }
  }

  void apply(BpmDefinition& item) {
    if (auto* slot = tempo_slot(item.identifier)) *slot = item.tempo;
  }

  void apply(BpmReference& item) {
    auto* slot = tempo_slot(item.identifier);
    if (slot == nullptr || !*slot) return;
    expect_events(item.left);
    Event event;
    event.bar = item.bar;
    event.bpm = **slot;
    add_event(std::move(event));
  }

  // Events given again (a bar length restated) are dropped each time the
  // events double, not only at the end, so that a chart of repeats holds no
  // more than twice the events it keeps. Events that come in normalised
  // order, as a long line's do, need no such pass.
  void add_event(Event&& event) {
    std::vector<Event>& events = score_.events;
    in_order_ = in_order_ && (events.empty() || may_follow(events.back(), event));
    events.push_back(std::move(event));
    if (events.size() < fold_at_) return;
    if (!in_order_) drop_repeated_events(events);
    fold_at_ = std::max(kFirstFold, 2 * events.size());
  }

  // Room for `count` more events. A line that at least doubles them gets
  // just that room: doubling would leave up to half of it unused and hold the
  // old buffer beside one twice its size. Smaller lines leave growth to
  // push_back, and each exact step at least doubles, so the steps stay few.
  void expect_events(size_t count) {
    std::vector<Event>& events = score_.events;
    if (count >= events.size() && events.capacity() - events.size() < count) events.reserve(events.size() + count);
  }

  // Identifiers are base-36 pairs, 0 to 35 * 36 + 35.
  std::optional<Fraction>* tempo_slot(int32_t identifier) {
    if (identifier < 0 || static_cast<size_t>(identifier) >= tempos_.size()) return nullptr;
    return &tempos_[static_cast<size_t>(identifier)];
  }

  static constexpr size_t kFirstFold = size_t{1} << 14;

  Score& score_;
  MarkerReader markers_;
  const SusLine* line_ = nullptr;  // the line whose items come
  bool line_has_marker_ = false;   // the line has given a marker
  size_t fold_at_ = kFirstFold;
  bool in_order_ = true;
  int32_t ticks_per_beat_ = 480;
  std::array<std::optional<Fraction>, 36 * 36> tempos_{};
};

}  // namespace

Score read_sus(SusTextParts& parts) {
  Score score;
  SusAssembly assembly(score);
  SusMatcher matcher;
  // Lines never span parts, so each part is read on its own.
  for (std::string_view text = parts.next(); !text.empty(); text = parts.next()) {
    while (!text.empty()) {
      SusLine line = classify_sus_line(take_sus_line(text), matcher);
      if (line.form == SusLineForm::comment) continue;
      assembly.read_line(line, matcher);
    }
  }
  assembly.finish();
  return score;
}

Score read_sus(std::string_view text) {
  class WholeText final : public SusTextParts {
   public:
    explicit WholeText(std::string_view text) : text_(text) {}
    std::string_view next() override { return std::exchange(text_, {}); }

   private:
    std::string_view text_;
  } whole(text);
  return read_sus(whole);
}

}  // namespace vorlia
