#include "score/score.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <numeric>
#include <string_view>

#include "score/apply_order.hpp"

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

namespace {

// Sorts order[begin, end) stably by `before`, merging neighbouring ascending runs
// bottom up (a pair already in order costs one comparison, a pair wholly
// reversed a rotation). `starts` holds the run starts inside the range.
template <class Before>
void merge_runs(std::vector<uint32_t>& order, size_t begin, size_t end, std::vector<uint32_t>& starts,
                std::vector<uint32_t>& scratch, Before before) {
  starts.insert(starts.begin(), static_cast<uint32_t>(begin));
  starts.push_back(static_cast<uint32_t>(end));
  // Runs are [starts[k], starts[k + 1]). A merged pair keeps its first
  // start; the entries read later lie beyond the ones written.
  while (starts.size() > 2) {
    size_t kept = 0;
    for (size_t k = 0; k + 1 < starts.size(); k += 2) {
      starts[kept++] = starts[k];
      if (k + 2 >= starts.size()) break;
      auto first = order.begin() + starts[k];
      auto middle = order.begin() + starts[k + 1];
      auto last = order.begin() + starts[k + 2];
      if (!before(*middle, *(middle - 1))) continue;
      if (before(*(last - 1), *first)) {
        std::rotate(first, middle, last);
        continue;
      }
      // One scratch buffer for every merge: inplace_merge would take a
      // temporary buffer from the heap each time, a line's run at a time.
      // It holds at least end - begin entries.
      auto merged_end = std::merge(first, middle, middle, last, scratch.begin(), before);
      std::copy(scratch.begin(), merged_end, first);
    }
    starts[kept++] = static_cast<uint32_t>(end);
    starts.resize(kept);
  }
  starts.clear();
}

constexpr std::array<MarkerKind, 3> kMarkerKinds = {MarkerKind::skill, MarkerKind::fever_chance,
                                                    MarkerKind::super_fever};

// The shared detail of each marker, by MarkerKind. Never written: own()
// copies a shared detail before any write.
std::array<EventDetail, 3> kMarkerDetails = [] {
  std::array<EventDetail, 3> details;
  details[code_of(MarkerKind::skill)].text = std::string("SKILL");
  details[code_of(MarkerKind::fever_chance)].text = std::string("FEVER CHANCE!");
  details[code_of(MarkerKind::super_fever)].text = std::string("SUPER FEVER!!");
  return details;
}();

std::optional<MarkerKind> shared_marker(const EventDetail* detail) noexcept {
  for (MarkerKind kind : kMarkerKinds)
    if (detail == &kMarkerDetails[code_of(kind)]) return kind;
  return std::nullopt;
}

bool is_marker(const Event& event) noexcept { return event.detail.marker().has_value(); }

// By bar, a marker after the other events of its bar.
bool event_before(const Event& a, const Event& b) noexcept {
  if (a.bar != b.bar) return a.bar < b.bar;
  return !is_marker(a) && is_marker(b);
}

// The order that sorts the events stably by event_before; empty when they
// are sorted already. They come in ascending runs (a line's, the part read
// before), so merging the runs takes few passes.
std::vector<uint32_t> sorted_order(const std::vector<Event>& events) {
  std::vector<uint32_t> starts;
  for (size_t i = 1; i < events.size(); ++i) {
    if (!event_before(events[i], events[i - 1])) continue;
    // 2^32 events would take 160 GiB of records.
    if (events.size() > UINT32_MAX) throw std::bad_alloc();
    starts.push_back(static_cast<uint32_t>(i));
  }
  if (starts.empty()) return {};
  std::vector<uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::vector<uint32_t> scratch(events.size());
  merge_runs(order, 0, events.size(), starts, scratch,
             [&events](uint32_t a, uint32_t b) { return event_before(events[a], events[b]); });
  return order;
}

// Keeps the events that `keep(i, kept so far)` chooses, in their order, at the front.
template <class Keep>
void keep_events(std::vector<Event>& events, Keep keep) {
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (!keep(i, kept)) continue;
    if (i != kept) events[kept] = std::move(events[i]);
    ++kept;
  }
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(kept), events.end());
}

// Sorted events: drops each that equals the one kept before it.
void drop_sorted_repeats(std::vector<Event>& events) {
  keep_events(events, [&events](size_t i, size_t kept) { return kept == 0 || !(events[i] == events[kept - 1]); });
}

}  // namespace

EventDetailBox::EventDetailBox(MarkerKind kind) noexcept : detail_(&kMarkerDetails[code_of(kind)]) {}

EventDetailBox::EventDetailBox(const EventDetailBox& other)
    : detail_(!other.detail_ || other.marker() ? other.detail_.get() : new EventDetail(*other.detail_)) {}

EventDetailBox& EventDetailBox::operator=(const EventDetailBox& other) {
  if (this != &other) *this = EventDetailBox(other);
  return *this;
}

std::optional<MarkerKind> EventDetailBox::marker() const noexcept { return shared_marker(detail_.get()); }

EventDetail& EventDetailBox::own() {
  if (!detail_) {
    detail_.reset(new EventDetail{});
  } else if (marker()) {
    detail_.reset(new EventDetail(*detail_));
  }
  return *detail_;
}

void EventDetailBox::Release::operator()(EventDetail* detail) const noexcept {
  if (!shared_marker(detail)) delete detail;
}

Event marker_event(Fraction bar, MarkerKind kind) noexcept {
  Event event;
  event.bar = bar;
  event.detail = EventDetailBox(kind);
  return event;
}

void normalize_events(std::vector<Event>& events) {
  // Sorting indices spares a merge buffer of event records.
  if (std::vector<uint32_t> order = sorted_order(events); !order.empty()) apply_order(events, order);
  drop_sorted_repeats(events);
}

bool may_follow(const Event& last, const Event& next) { return !event_before(next, last) && !(next == last); }

void drop_repeated_events(std::vector<Event>& events) {
  std::vector<uint32_t> order = sorted_order(events);
  if (order.empty()) {
    drop_sorted_repeats(events);
    return;
  }
  // Moving the events into their order would take a random access each;
  // only the repeats are found in it.
  std::vector<uint8_t> repeated(events.size());
  for (size_t k = 1, last = order[0]; k < order.size(); ++k) {
    if (events[order[k]] == events[last])
      repeated[order[k]] = 1;
    else
      last = order[k];
  }
  order = {};
  keep_events(events, [&repeated](size_t i, size_t) { return repeated[i] == 0; });
}

int32_t add_note(Score& score, Note note, const NoteLinks& links) {
  if (score.notes.size() >= kMaxNotes) throw std::bad_alloc();
  if (note.kind != NoteKind::tap) {
    note.links = static_cast<int32_t>(score.links.size());
    score.links.push_back(links);
  } else {
    note.links = kNoLinks;
  }
  score.notes.push_back(note);
  return static_cast<int32_t>(score.notes.size() - 1);
}

NoteLinks& own_links(Score& score, size_t index) {
  Note& note = score.notes[index];
  if (note.links < 0 || static_cast<size_t>(note.links) >= score.links.size()) {
    if (score.links.size() >= kMaxNotes) throw std::bad_alloc();
    note.links = static_cast<int32_t>(score.links.size());
    score.links.emplace_back();
  }
  return score.links[static_cast<size_t>(note.links)];
}

std::optional<double> speed_ratio(const Score& score, size_t index) noexcept {
  auto found = std::ranges::lower_bound(score.speed_ratios, index, {},
                                        [](const NoteSpeedRatio& entry) { return size_t{entry.note}; });
  if (found == score.speed_ratios.end() || found->note != index) return std::nullopt;
  return found->ratio;
}

namespace {

// Notes on one spot (bar, lane, width): a range of the run's members. A
// stacked tap or directional is taken by the first note that absorbs it, and
// such a note takes every untaken one of its kind on the spot at once, so one
// flag per kind and spot replaces repeated scans of the spot.
struct Spot {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool taps_taken = false;
  bool directionals_taken = false;
};

// Links the sorted notes one bar at a time: taps and directionals are only
// ever absorbed by a note at their own bar, and a slide point reaches back
// only to the last point of its chain, so everything else it needs is the
// run of notes at one bar.
class Linker {
 public:
  explicit Linker(Score& score) : score_(score), notes_(score.notes) {}

  void run() {
    give_records();
    take_markers();
    score_.active_notes.clear();
    pending_.fill(kNoNote);
    for (size_t begin = 0; begin < notes_.size();) {
      size_t end = begin + 1;
      while (end < notes_.size() && notes_[end].bar == notes_[begin].bar) ++end;
      link_run(begin, end);
      for (size_t i = begin; i < end; ++i)
        if (!consumed_[i - begin]) score_.active_notes.push_back(static_cast<uint32_t>(i));
      begin = end;
    }
  }

 private:
  static bool same_spot(const Note& a, const Note& b) {
    return a.bar == b.bar && a.lane == b.lane && a.width == b.width;
  }

  NoteLinks& links(size_t index) { return score_.links[static_cast<size_t>(notes_[index].links)]; }

  // Every directional and slide point gets its record before any is written.
  void give_records() {
    for (size_t i = 0; i < notes_.size(); ++i)
      if (notes_[i].kind != NoteKind::tap) own_links(score_, i);
  }

  void take_markers() {
    for (const Note& note : notes_) {
      if (!is_playable_lane(note.lane))
        score_.events.push_back(marker_event(note.bar, marker_kind(note.lane, note.type)));
    }
  }

  // The notes [begin, end) share a bar. Marker notes are consumed already.
  void link_run(size_t begin, size_t end) {
    const size_t count = end - begin;
    consumed_.assign(count, 0);
    members_.clear();
    bool absorbing = false;
    for (size_t i = begin; i < end; ++i) {
      if (!is_playable_lane(notes_[i].lane)) {
        consumed_[i - begin] = 1;
        continue;
      }
      members_.push_back(static_cast<uint32_t>(i));
      absorbing = absorbing || notes_[i].kind != NoteKind::tap;
    }
    if (!absorbing) return;
    group_spots(begin, count);
    for (size_t i = begin; i < end; ++i) {
      if (consumed_[i - begin] || notes_[i].kind != NoteKind::directional) continue;
      if (int32_t tap = take_taps(spots_[spot_of_[i - begin]], begin); tap != kNoNote) links(i).tap = tap;
    }
    for (size_t k = begin; k < end; ++k)
      if (!consumed_[k - begin] && notes_[k].kind == NoteKind::slide) link_slide(k, begin);
  }

  // Sorting the members by (lane, width, index) lines up their spots.
  void group_spots(size_t begin, size_t count) {
    std::ranges::sort(members_, [this](uint32_t a, uint32_t b) {
      const Note& x = notes_[a];
      const Note& y = notes_[b];
      if (x.lane != y.lane) return x.lane < y.lane;
      if (x.width != y.width) return x.width < y.width;
      return a < b;
    });
    spots_.clear();
    spot_of_.assign(count, 0);
    for (uint32_t k = 0; k < members_.size(); ++k) {
      if (k == 0 || !same_spot(notes_[members_[k - 1]], notes_[members_[k]])) spots_.push_back(Spot{k, k});
      spots_.back().end = k + 1;
      spot_of_[members_[k] - begin] = static_cast<uint32_t>(spots_.size() - 1);
    }
  }

  // Consumes every untaken tap on the spot; gives the last one, or kNoNote.
  int32_t take_taps(Spot& spot, size_t begin) {
    int32_t last = kNoNote;
    if (spot.taps_taken) return last;
    spot.taps_taken = true;
    for (uint32_t k = spot.begin; k < spot.end; ++k) {
      uint32_t j = members_[k];
      if (!consumed_[j - begin] && notes_[j].kind == NoteKind::tap) {
        consumed_[j - begin] = 1;
        last = static_cast<int32_t>(j);
      }
    }
    return last;
  }

  // A point continues the last unconsumed point with its channel and guide
  // flag unless that one ends its slide.
  void link_slide(size_t k, size_t begin) {
    const Note& point = notes_[k];
    const size_t key = size_t{point.channel} << 1 | size_t{point.guide};
    if (int32_t previous = pending_[key];
        previous != kNoNote && notes_[size_t(previous)].type != code_of(SlideType::end)) {
      links(size_t(previous)).next = static_cast<int32_t>(k);
      links(k).head = links(size_t(previous)).head;
    }
    pending_[key] = static_cast<int32_t>(k);
    NoteLinks& own = links(k);
    if (own.head == kNoNote) own.head = static_cast<int32_t>(k);
    Spot& spot = spots_[spot_of_[k - begin]];
    if (int32_t tap = take_taps(spot, begin); tap != kNoNote) own.tap = tap;
    if (spot.directionals_taken) return;
    spot.directionals_taken = true;
    for (uint32_t s = spot.begin; s < spot.end; ++s) {
      uint32_t j = members_[s];
      if (consumed_[j - begin] || notes_[j].kind != NoteKind::directional) continue;
      consumed_[j - begin] = 1;
      own.directional = static_cast<int32_t>(j);
      if (int32_t tap = links(j).tap; tap != kNoNote) own.tap = tap;
    }
  }

  Score& score_;
  std::vector<Note>& notes_;
  // The run being linked, indexed from its first note.
  std::vector<uint8_t> consumed_;
  std::vector<uint32_t> members_;
  std::vector<uint32_t> spot_of_;
  std::vector<Spot> spots_;
  // The last point of each (channel, guide) chain so far.
  std::array<int32_t, 256 * 2> pending_{};
};

// The keys of one measure take 8 bytes a note; a measure with more notes
// merges its runs instead.
constexpr size_t kKeyedSortLimit = 1 << 16;

// Sorts order[begin, end), notes of one measure, stably by bar, when every
// denominator is below 2^16. Then two distinct parts of a bar past its
// measure differ by more than 2^-32, so each part, as a 32-bit binary
// fraction rounded down, orders the notes exactly, and a note sorts as one
// integer with its place below. False, having done nothing, otherwise.
bool sort_measure_by_keys(const std::vector<Note>& notes, int64_t measure, std::vector<uint32_t>& order, size_t begin,
                          size_t end, std::vector<uint32_t>& scratch, std::vector<uint64_t>& keys) {
  if (end - begin > kKeyedSortLimit) return false;
  keys.clear();
  for (size_t j = begin; j < end; ++j) {
    const Fraction& bar = notes[order[j]].bar;
    if (bar.denominator >= (int64_t{1} << 16)) return false;
    // part / denominator is the bar past its measure: 0 <= part < denominator.
    const auto part = static_cast<int64_t>(__int128{bar.numerator} - __int128{measure} * bar.denominator);
    // Both operands are exact doubles, and a quotient that is no integer
    // lies at least 2^-16 from one, so rounding never reaches the next.
    const auto fraction = static_cast<uint64_t>(static_cast<double>(part << 32) / static_cast<double>(bar.denominator));
    keys.push_back(fraction << 32 | (j - begin));
  }
  std::ranges::sort(keys);
  for (size_t j = begin; j < end; ++j) scratch[j] = order[begin + static_cast<uint32_t>(keys[j - begin])];
  std::copy(scratch.begin() + std::ptrdiff_t(begin), scratch.begin() + std::ptrdiff_t(end),
            order.begin() + std::ptrdiff_t(begin));
  return true;
}

// Stable sort by bar, in place. Each SUS line gives an ascending run of
// notes within one measure. The notes are first dealt stably into their
// measures (when the measures span no more than a few per note), then each
// measure is sorted on its own, in cache; a wider span merges the runs of the
// whole score. The permutation and its scratch take 8 bytes a note beside the
// 32 of the note itself, the measure counts at most 4 more.
void sort_by_bar(Score& score) {
  std::vector<Note>& notes = score.notes;
  auto before = [&notes](uint32_t a, uint32_t b) { return notes[a].bar < notes[b].bar; };
  size_t first_unsorted = 1;
  while (first_unsorted < notes.size() && !(notes[first_unsorted].bar < notes[first_unsorted - 1].bar))
    ++first_unsorted;
  if (first_unsorted >= notes.size()) return;
  std::vector<uint32_t> order(notes.size());
  std::vector<uint32_t> scratch(notes.size());
  std::vector<uint32_t> starts;
  // Block k of `order` is [block_ends[k - 1], block_ends[k]).
  std::vector<uint32_t> block_ends;
  // One division a note: scratch keeps each measure's distance from the
  // first note's, modulo 2^32, which is exact once the span is known small.
  const int64_t first_measure = fraction_floor(notes[0].bar);
  int64_t lowest = first_measure, highest = first_measure;
  for (size_t i = 0; i < notes.size(); ++i) {
    const int64_t measure = fraction_floor(notes[i].bar);
    lowest = std::min(lowest, measure);
    highest = std::max(highest, measure);
    scratch[i] = static_cast<uint32_t>(static_cast<uint64_t>(measure) - static_cast<uint64_t>(first_measure));
  }
  const uint64_t span = static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest);
  const bool by_measure = span < std::max<size_t>(notes.size(), 4096);
  if (by_measure) {
    // Counting sort: scratch now holds each note's measure from the lowest.
    const auto below_first =
        static_cast<uint32_t>(static_cast<uint64_t>(first_measure) - static_cast<uint64_t>(lowest));
    block_ends.assign(span + 1, 0);
    for (uint32_t& measure : scratch) ++block_ends[measure += below_first];
    std::partial_sum(block_ends.begin(), block_ends.end(), block_ends.begin());
    for (size_t i = notes.size(); i-- > 0;) order[--block_ends[scratch[i]]] = static_cast<uint32_t>(i);
    // Each entry now holds its block's start; shifted by one it holds the end.
    block_ends.erase(block_ends.begin());
    block_ends.push_back(static_cast<uint32_t>(notes.size()));
  } else {
    std::iota(order.begin(), order.end(), uint32_t{0});
    block_ends.push_back(static_cast<uint32_t>(notes.size()));
  }
  std::vector<uint64_t> keys;
  for (size_t k = 0, begin = 0; k < block_ends.size(); begin = block_ends[k++]) {
    size_t end = block_ends[k];
    for (size_t j = begin + 1; j < end; ++j)
      if (before(order[j], order[j - 1])) starts.push_back(static_cast<uint32_t>(j));
    if (starts.empty()) continue;
    if (by_measure && sort_measure_by_keys(notes, lowest + int64_t(k), order, begin, end, scratch, keys))
      starts.clear();
    else
      merge_runs(order, begin, end, starts, scratch, before);
  }
  keys = {};
  starts = {};
  block_ends = {};
  scratch = {};
  if (!score.speed_ratios.empty()) {
    std::vector<uint32_t> position(order.size());
    for (size_t i = 0; i < order.size(); ++i) position[order[i]] = static_cast<uint32_t>(i);
    for (NoteSpeedRatio& entry : score.speed_ratios)
      if (entry.note < position.size()) entry.note = position[entry.note];
    std::ranges::sort(score.speed_ratios, {}, &NoteSpeedRatio::note);
  }
  apply_order(notes, order);
}

}  // namespace

void link_notes(Score& score) {
  if (score.notes.size() > kMaxNotes) throw std::bad_alloc();
  sort_by_bar(score);
  Linker(score).run();
}

}  // namespace vorlia
