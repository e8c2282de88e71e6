#include "score/score.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vorlia {

namespace {

template <class T>
void keep_set(std::optional<T>& current, const std::optional<T>& incoming, bool is_set) {
  if (!is_set) current = incoming;
}

void merge_text(std::optional<std::string>& current, const std::optional<std::string>& incoming) {
  keep_set(current, incoming, current && !current->empty());
}

void merge_number(std::optional<double>& current, const std::optional<double>& incoming) {
  keep_set(current, incoming, current && *current != 0.0);
}

bool is_playable_lane(int32_t lane) { return lane >= 2 && lane <= 13; }

bool same_spot(const NoteBase& a, const NoteBase& b) {
  return a.bar == b.bar && a.lane == b.lane && a.width == b.width;
}

std::string_view marker_text(const NoteBase& note) {
  if (note.lane == 0) return "SKILL";
  return note.type == 1 ? "FEVER CHANCE!" : "SUPER FEVER!!";
}

}  // namespace

Meta merge_meta(const Meta& current, const Meta& incoming) {
  Meta result = current;
  merge_text(result.title, incoming.title);
  merge_text(result.subtitle, incoming.subtitle);
  merge_text(result.artist, incoming.artist);
  merge_text(result.genre, incoming.genre);
  merge_text(result.designer, incoming.designer);
  merge_text(result.difficulty, incoming.difficulty);
  merge_text(result.playlevel, incoming.playlevel);
  merge_text(result.songid, incoming.songid);
  merge_text(result.wave, incoming.wave);
  merge_text(result.waveoffset, incoming.waveoffset);
  merge_text(result.jacket, incoming.jacket);
  merge_text(result.background, incoming.background);
  merge_text(result.movie, incoming.movie);
  merge_number(result.movieoffset, incoming.movieoffset);
  merge_number(result.basebpm, incoming.basebpm);
  return result;
}

void normalize_events(Score& score) {
  auto& events = score.events;
  std::ranges::stable_sort(events, [](const Event& a, const Event& b) { return a.bar < b.bar; });
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (kept > 0 && events[i] == events[kept - 1]) continue;
    if (i != kept) events[kept] = std::move(events[i]);
    ++kept;
  }
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(kept), events.end());
  score.timeline.reset();
  score.time_cache.clear();
  score.seconds_cache.clear();
}

namespace {

// Notes that stand on one spot (bar, lane, width), as a range of `order`.
// A stacked tap or directional is taken by the first note that absorbs it,
// and such a note takes every untaken one of its kind on the spot at once,
// so one flag per kind and spot replaces repeated scans of the spot.
struct Spot {
  size_t begin = 0;
  size_t end = 0;
  bool taps_taken = false;
  bool directionals_taken = false;
};

class Linker {
 public:
  explicit Linker(Score& score) : notes_(score.notes), consumed_(notes_.size(), 0) {}

  void run(std::vector<Event>& events, std::vector<uint64_t>& active) {
    take_markers(events);
    group_spots();
    absorb_into_directionals();
    link_slides();
    active.clear();
    for (size_t i = 0; i < notes_.size(); ++i)
      if (!consumed_[i]) active.push_back(i);
  }

 private:
  void take_markers(std::vector<Event>& events) {
    for (size_t i = 0; i < notes_.size(); ++i) {
      const NoteBase& base = note_base(notes_[i]);
      if (is_playable_lane(base.lane)) continue;
      consumed_[i] = 1;
      Event event;
      event.bar = base.bar;
      event.text = std::string(marker_text(base));
      events.push_back(std::move(event));
    }
  }

  // Notes are sorted by bar, so each bar's notes are one run of `order_`;
  // sorting a run by (lane, width, index) lines up its spots.
  void group_spots() {
    for (size_t i = 0; i < notes_.size(); ++i)
      if (!consumed_[i]) order_.push_back(i);
    auto by_spot = [this](size_t a, size_t b) {
      const NoteBase& x = note_base(notes_[a]);
      const NoteBase& y = note_base(notes_[b]);
      if (x.lane != y.lane) return x.lane < y.lane;
      if (x.width != y.width) return x.width < y.width;
      return a < b;
    };
    for (size_t begin = 0; begin < order_.size();) {
      const Fraction bar = note_base(notes_[order_[begin]]).bar;
      size_t end = begin + 1;
      while (end < order_.size() && note_base(notes_[order_[end]]).bar == bar) ++end;
      std::sort(order_.begin() + static_cast<std::ptrdiff_t>(begin), order_.begin() + static_cast<std::ptrdiff_t>(end), by_spot);
      begin = end;
    }
    spot_of_.assign(notes_.size(), 0);
    for (size_t k = 0; k < order_.size(); ++k) {
      if (k == 0 || !same_spot(note_base(notes_[order_[k - 1]]), note_base(notes_[order_[k]])))
        spots_.push_back(Spot{k, k});
      spots_.back().end = k + 1;
      spot_of_[order_[k]] = spots_.size() - 1;
    }
  }

  // Consumes every untaken tap on the spot; gives the last one, or kNoNote.
  int64_t take_taps(Spot& spot) {
    int64_t last = kNoNote;
    if (spot.taps_taken) return last;
    spot.taps_taken = true;
    for (size_t k = spot.begin; k < spot.end; ++k) {
      size_t j = order_[k];
      if (!consumed_[j] && std::holds_alternative<Tap>(notes_[j])) {
        consumed_[j] = 1;
        last = static_cast<int64_t>(j);
      }
    }
    return last;
  }

  void absorb_into_directionals() {
    for (size_t i = 0; i < notes_.size(); ++i) {
      auto* directional = std::get_if<Directional>(&notes_[i]);
      if (consumed_[i] || directional == nullptr) continue;
      if (int64_t tap = take_taps(spots_[spot_of_[i]]); tap != kNoNote) directional->tap = tap;
    }
  }

  void link_slides() {
    std::vector<int64_t> next_in_chain = chain_successors();
    for (size_t k = 0; k < notes_.size(); ++k) {
      auto* slide = std::get_if<Slide>(&notes_[k]);
      if (consumed_[k] || slide == nullptr) continue;
      if (slide->head == kNoNote) slide->head = static_cast<int64_t>(k);
      Spot& spot = spots_[spot_of_[k]];
      if (int64_t tap = take_taps(spot); tap != kNoNote) slide->tap = tap;
      if (!spot.directionals_taken) {
        spot.directionals_taken = true;
        for (size_t s = spot.begin; s < spot.end; ++s) {
          size_t j = order_[s];
          auto* directional = std::get_if<Directional>(&notes_[j]);
          if (consumed_[j] || directional == nullptr) continue;
          consumed_[j] = 1;
          slide->directional = static_cast<int64_t>(j);
          if (directional->tap != kNoNote) slide->tap = directional->tap;
        }
      }
      if (slide->type == 2) continue;
      if (int64_t j = next_in_chain[k]; j != kNoNote) {
        slide->next = j;
        std::get<Slide>(notes_[static_cast<size_t>(j)]).head = slide->head;
      }
    }
  }

  // For each slide point, the next unconsumed slide point with the same
  // channel and guide flag. Only markers are consumed among slides, and they
  // are already known, so one backward pass answers every forward search.
  std::vector<int64_t> chain_successors() const {
    std::vector<int64_t> next(notes_.size(), kNoNote);
    std::unordered_map<uint64_t, int64_t> latest;
    for (size_t k = notes_.size(); k-- > 0;) {
      const auto* slide = std::get_if<Slide>(&notes_[k]);
      if (consumed_[k] || slide == nullptr) continue;
      uint64_t key = uint64_t(uint32_t(slide->channel)) << 1 | uint64_t(slide->guide);
      auto [it, inserted] = latest.try_emplace(key, static_cast<int64_t>(k));
      if (!inserted) {
        next[k] = it->second;
        it->second = static_cast<int64_t>(k);
      }
    }
    return next;
  }

  std::vector<Note>& notes_;
  std::vector<char> consumed_;
  std::vector<size_t> order_;
  std::vector<size_t> spot_of_;
  std::vector<Spot> spots_;
};

}  // namespace

namespace {

// Stable sort by bar. Sorting small keys (the index breaks ties, which keeps
// equal bars in order) and moving each note once beats moving the notes
// themselves through a merge sort.
void sort_by_bar(std::vector<Note>& notes) {
  auto by_bar = [](const Note& a, const Note& b) { return note_base(a).bar < note_base(b).bar; };
  if (std::ranges::is_sorted(notes, by_bar)) return;
  struct Key {
    // With both parts below 2^53 the quotient is correctly rounded, so it
    // orders bars monotonically; equal quotients still need the exact test.
    double quotient;
    bool monotone;
    Fraction bar;
    size_t index;
  };
  constexpr int64_t exact_limit = int64_t{1} << 53;
  std::vector<Key> keys;
  keys.reserve(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    Fraction bar = note_base(notes[i]).bar;
    bool monotone = bar.numerator > -exact_limit && bar.numerator < exact_limit && bar.denominator < exact_limit;
    keys.push_back(Key{fraction_to_double(bar), monotone, bar, i});
  }
  std::ranges::sort(keys, [](const Key& a, const Key& b) {
    if (a.monotone && b.monotone && a.quotient != b.quotient) return a.quotient < b.quotient;
    if (a.bar != b.bar) return a.bar < b.bar;
    return a.index < b.index;
  });
  std::vector<Note> sorted;
  sorted.reserve(notes.size());
  for (const Key& key : keys) sorted.push_back(std::move(notes[key.index]));
  notes = std::move(sorted);
}

}  // namespace

void link_notes(Score& score) {
  sort_by_bar(score.notes);
  Linker(score).run(score.events, score.active_notes);
}

}  // namespace vorlia
