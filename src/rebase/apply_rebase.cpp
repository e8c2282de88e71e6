#include "rebase/apply_rebase.hpp"

#include <unordered_map>

#include "score/score_events.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

class Retimer {
 public:
  Retimer(const Rebase& rebase, const Score& source, Score& result)
      : rebase_(rebase), rebase_segments_(time_segments(rebase.events)), source_(source), result_(result) {
    result_.meta = merge_meta(source.meta, rebase.meta);
    result_.events = rebase.events;
  }

  void carry_notes() {
    for (uint32_t index : source_.active_notes) {
      const Note* note = linked(index);
      if (note == nullptr) continue;
      const NoteLinks& links = links_of(source_, *note);
      if (note->kind == NoteKind::slide) {
        Note point = moved(*note, NoteKind::slide);
        point.channel = note->channel;
        point.guide = note->guide;
        result_.notes.push_back(point);
        carry_tap(links.tap);
        if (const Note* linked_directional = linked(links.directional)) {
          result_.notes.push_back(moved(*linked_directional, NoteKind::directional));
          if (linked_directional->kind == NoteKind::directional &&
              links_of(source_, *linked_directional).tap != links.tap)
            carry_tap(links_of(source_, *linked_directional).tap);
        }
      } else if (note->kind == NoteKind::directional) {
        result_.notes.push_back(moved(*note, NoteKind::directional));
        carry_tap(links.tap);
      } else {
        result_.notes.push_back(moved(*note, NoteKind::tap));
      }
    }
  }

  // Speed changes and labels move like the notes, over the rebase's own
  // events; the copies leave tempo and bar length to the rebase.
  void carry_events() {
    std::vector<Event> carried;
    for (const Event& event : score_events(source_)) {
      const EventDetail& detail = detail_of(event);
      if (!detail.speed && !detail.text) continue;
      Event copy = event;
      copy.bar = new_bar(event.bar);
      copy.bpm.reset();
      own_detail(copy).bar_length.reset();
      carried.push_back(std::move(copy));
    }
    result_.events.insert(result_.events.end(), std::make_move_iterator(carried.begin()),
                          std::make_move_iterator(carried.end()));
  }

 private:
  // Links of a well-formed score are valid; others are skipped.
  const Note* linked(int64_t index) const noexcept {
    if (index < 0 || uint64_t(index) >= source_.notes.size()) return nullptr;
    return &source_.notes[size_t(index)];
  }

  void carry_tap(int64_t index) {
    if (const Note* tap = linked(index)) result_.notes.push_back(moved(*tap, NoteKind::tap));
  }

  // The note's place, re-timed, as a note of `kind` without links; link_notes links the result.
  Note moved(const Note& from, NoteKind kind) {
    Note note;
    note.kind = kind;
    note.bar = new_bar(from.bar);
    note.lane = from.lane;
    note.width = from.width;
    note.type = from.type;
    return note;
  }

  // Over the rebase's events, in its order. A bar too far to hold throws:
  // clamped, every such note would land on one bar and be merged away.
  Fraction new_bar(Fraction bar) {
    if (auto known = new_bars_.find(bar); known != new_bars_.end()) return known->second;
    double seconds = fraction_to_double(get_time(source_, source_caches_, bar)) - rebase_.offset;
    Fraction moved_bar = strict_bar_by_time(rebase_segments_, seconds);
    new_bars_.emplace(bar, moved_bar);
    return moved_bar;
  }

  const Rebase& rebase_;
  const TimeSegments rebase_segments_;
  const Score& source_;
  // Each bar is asked once (new_bars_): caches kept past the call would
  // spare only the timeline.
  TimeCaches source_caches_;
  Score& result_;
  std::unordered_map<Fraction, Fraction, FractionHash> new_bars_;
};

}  // namespace

Score apply_rebase(const Rebase& rebase, const Score& source) {
  Score result;
  Retimer retimer(rebase, source, result);
  retimer.carry_notes();
  retimer.carry_events();
  // Both sort stably by bar: link_notes the notes, normalize_events the events.
  link_notes(result);
  normalize_events(result);
  return result;
}

}  // namespace vorlia
