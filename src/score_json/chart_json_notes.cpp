#include "score_json/chart_json_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <numeric>
#include <tuple>

#include "score/apply_order.hpp"
#include "score_json/flat_hash.hpp"

namespace vorlia {

namespace {

struct Position2 {
  int64_t ticks;
  int32_t lane;
  friend bool operator==(Position2, Position2) = default;
};

struct Position3 {
  int64_t ticks;
  int32_t lane;
  int32_t width;
  friend bool operator==(Position3, Position3) = default;
};

struct PositionHash {
  size_t operator()(int64_t id) const noexcept { return mix_hash(uint64_t(id)); }
  size_t operator()(Position2 p) const noexcept {
    return mix_hash(uint64_t(p.ticks) * 0x9E3779B97F4A7C15ULL ^ uint32_t(p.lane));
  }
  size_t operator()(Position3 p) const noexcept {
    return mix_hash(uint64_t(p.ticks) * 0x9E3779B97F4A7C15ULL ^ (uint64_t(uint32_t(p.lane)) << 32 | uint32_t(p.width)));
  }
};

using IdSet = FlatHashSet<int64_t, PositionHash>;
using Position2Set = FlatHashSet<Position2, PositionHash>;
using Position3Set = FlatHashSet<Position3, PositionHash>;

// Lane arithmetic of the format is 32-bit and wraps.
int32_t wrapping_add(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapping_sub(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) - uint32_t(b)); }

int32_t lane_of(int32_t lane_start) noexcept { return wrapping_add(lane_start, 2); }

int32_t width_of(int32_t lane_start, int32_t lane_end) noexcept {
  int32_t span = wrapping_sub(lane_end, lane_start);
  return span >= 1 && span <= std::numeric_limits<int32_t>::max() - 1 ? span + 1 : 1;
}

Position2 position2(const JsonNote& n) noexcept { return {n.ticks, lane_of(n.lane_start)}; }
Position3 position3(const JsonNote& n) noexcept {
  return {n.ticks, lane_of(n.lane_start), width_of(n.lane_start, n.lane_end)};
}

bool is_any(int32_t value, std::initializer_list<int32_t> codes) noexcept {
  return std::ranges::find(codes, value) != codes.end();
}

int32_t critical_bit(const JsonNote& n) noexcept { return n.critical ? 1 : 0; }
bool is_relay(const JsonNote& n) noexcept { return n.base_type == 5 || n.category == 2; }
bool is_hidden_relay(const JsonNote& n) noexcept { return is_relay(n) && !n.shown; }

int32_t direction_type(const JsonNote& n) noexcept {
  if (n.direction == 1) return 3;
  if (n.direction == 2) return 4;
  return 1;
}

int32_t point_type(const JsonNote& n, bool last) noexcept {
  if (last || is_any(n.base_type, {1, 3, 11, 12, 13})) return 2;
  if (is_any(n.base_type, {2, 8, 9, 10})) return 1;
  if (is_any(n.base_type, {6, 14}) || n.category == 11) return 5;
  return 3;
}

uint64_t tick_distance(int64_t a, int64_t b) noexcept { return a >= b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a); }

constexpr size_t kSlideChannels = 36;

// A list of sorted-note indices: one chain, or its kept members.
struct IndexRange {
  const size_t* first;
  const size_t* last;
  size_t size() const noexcept { return size_t(last - first); }
  size_t front() const noexcept { return *first; }
  size_t back() const noexcept { return *(last - 1); }
  size_t operator[](size_t i) const noexcept { return first[i]; }
};

class NoteConversion {
 public:
  NoteConversion(const std::vector<JsonNote>& notes, const TickBarMap& map)
      : notes_(notes),
        map_(map),
        bars_(notes.size()),
        ids_(notes.size()),
        consumed_(notes.size()),
        chain_positions_(notes.size()),
        tap_positions_(notes.size()),
        special_starts_(0),
        occupied_(notes.size()) {
    size_t elements = 0;
    for (const JsonNote& note : notes) elements += note.count;
    out_.reserve(elements + elements / 2);
    active_.reserve(elements);
  }

  void run(Score& score) {
    index_ids();
    find_chains();
    keep_members();
    fill_sets();
    channel_ends_.fill(-std::numeric_limits<double>::infinity());
    for (size_t chain = 0; chain + 1 < chain_starts_.size(); ++chain) build_slide(chain);
    build_plain_notes();
    sort_active();
    score.notes = std::move(out_);
    score.links = std::move(links_);
    score.speed_ratios = std::move(speed_ratios_);
    score.active_notes = std::move(active_);
  }

 private:
  IndexRange chain(size_t c) const noexcept {
    return {chain_members_.data() + chain_starts_[c], chain_members_.data() + chain_starts_[c + 1]};
  }
  IndexRange kept(size_t c) const noexcept {
    return {kept_members_.data() + chain_starts_kept_[c], kept_members_.data() + chain_starts_kept_[c + 1]};
  }

  bool is_consumed(size_t i) const { return consumed_.contains(notes_[i].id); }

  void index_ids() {
    for (size_t i = 0; i < notes_.size(); ++i) ids_.insert_or_assign(notes_[i].id, i);
  }

  // Chains follow next links from heads (no previous, some next); linked
  // notes that no head reached become chains of one point.
  void find_chains() {
    chain_starts_.push_back(0);
    for (size_t i = 0; i < notes_.size(); ++i) {
      const JsonNote& n = notes_[i];
      if (is_consumed(i) || n.previous != kNoConnection || n.next == kNoConnection) continue;
      size_t k = i;
      for (;;) {
        if (!consumed_.insert(notes_[k].id)) break;
        chain_members_.push_back(k);
        if (notes_[k].next == kNoConnection) break;
        const size_t* found = ids_.find(notes_[k].next);
        if (found == nullptr) break;
        k = *found;
      }
      chain_starts_.push_back(chain_members_.size());
    }
    for (size_t i = 0; i < notes_.size(); ++i) {
      const JsonNote& n = notes_[i];
      if (n.previous == kNoConnection && n.next == kNoConnection) continue;
      if (!consumed_.insert(n.id)) continue;
      chain_members_.push_back(i);
      chain_starts_.push_back(chain_members_.size());
    }
  }

  // Of two relay members at most one tick apart, the earlier one is dropped.
  void keep_members() {
    size_t chains = chain_starts_.size() - 1;
    chain_starts_kept_.push_back(0);
    kept_types_.reserve(chain_members_.size());
    for (size_t c = 0; c < chains; ++c) {
      IndexRange members = chain(c);
      for (size_t j = 0; j < members.size(); ++j) {
        if (j + 1 < members.size()) {
          const JsonNote& m = notes_[members[j]];
          const JsonNote& successor = notes_[members[j + 1]];
          if (is_relay(m) && is_relay(successor) && tick_distance(successor.ticks, m.ticks) <= 1) continue;
        }
        kept_members_.push_back(members[j]);
      }
      chain_starts_kept_.push_back(kept_members_.size());
      IndexRange k = kept(c);
      bool line_type = false, guide = false;
      for (size_t j = 0; j < k.size(); ++j) {
        const JsonNote& m = notes_[k[j]];
        kept_types_.push_back(point_type(m, j + 1 == k.size()));
        line_type = line_type || m.line_type != 0;
        guide = guide || m.category == 9 || m.base_type == 10 || m.base_type == 13;
      }
      has_line_type_.push_back(line_type);
      is_guide_.push_back(guide);
    }
  }

  bool is_special(IndexRange members) const {
    const JsonNote& first = notes_[members.front()];
    const JsonNote& last = notes_[members.back()];
    return first.base_type == 9 && last.base_type == 12 && last.category == 5 &&
           tap_positions_.contains(position3(first));
  }

  void fill_sets() {
    size_t chains = chain_starts_.size() - 1;
    for (size_t i : chain_members_) chain_positions_.insert(position3(notes_[i]));
    for (size_t c = 0; c < chains; ++c) {
      IndexRange k = kept(c);
      for (size_t j = 0; j < k.size(); ++j) {
        const JsonNote& m = notes_[k[j]];
        if (is_hidden_relay(m)) continue;
        int32_t p = kept_types_[chain_starts_kept_[c] + j];
        bool critical_tap = is_any(m.base_type, {1, 2}) && m.critical;
        bool occupies = !has_line_type_[c] || p != 3
                            ? is_any(m.base_type, {3, 8, 9, 11, 12}) || m.category == 3 || critical_tap
                            : is_any(m.base_type, {3, 5, 8, 9, 11, 12}) || is_any(m.category, {2, 3}) || critical_tap;
        if (occupies) occupied_.insert(position2(m));
      }
    }
    for (size_t i = 0; i < notes_.size(); ++i) {
      if (is_consumed(i)) continue;
      occupied_.insert(position2(notes_[i]));
      tap_positions_.insert(position3(notes_[i]));
    }
    for (size_t c = 0; c < chains; ++c)
      if (is_special(chain(c))) special_starts_.insert(position3(notes_[chain(c).front()]));
  }

  int32_t tap_type(const JsonNote& n) const {
    int32_t c = critical_bit(n);
    if (n.category == 6 || is_any(n.base_type, {4, 11})) return 5 + c;
    int32_t type = 1;
    if (is_any(n.base_type, {1, 2, 3, 8})) type = 1 + c;
    else if (is_any(n.base_type, {9, 12})) type = 7 + c;
    Position3 position = position3(n);
    if (special_starts_.contains(position) || !chain_positions_.contains(position)) return type;
    if (type == 2) return 1;
    if (type == 8) return 7;
    return type;
  }

  const Fraction& bar(size_t i) {
    if (!bars_[i]) bars_[i] = tick_to_bar(map_, notes_[i].ticks);
    return *bars_[i];
  }

  Note base(NoteKind kind, size_t i, int32_t lane_start, int32_t lane_end, int32_t type) {
    Note note;
    note.kind = kind;
    note.bar = bar(i);
    note.lane = lane_of(lane_start);
    note.width = width_of(lane_start, lane_end);
    note.type = note_code(type);
    return note;
  }

  void activate(int32_t index) { active_.push_back(uint32_t(index)); }

  // Appends a note made from source note i, which lends it its speed ratio.
  int32_t append(Note note, size_t i, const NoteLinks& links = {}) {
    if (out_.size() >= kMaxNotes) throw std::bad_alloc();
    auto index = int32_t(out_.size());
    if (note.kind != NoteKind::tap) {
      note.links = int32_t(links_.size());
      links_.push_back(links);
    }
    out_.push_back(note);
    if (double speed = notes_[i].speed; std::fabs(speed - 1.0) > 0.0001)
      speed_ratios_.push_back(NoteSpeedRatio{uint32_t(index), speed});
    return index;
  }
  int32_t append_tap(size_t i, int32_t s, int32_t e, int32_t type) { return append(base(NoteKind::tap, i, s, e, type), i); }
  int32_t append_tap(size_t i, int32_t type) { return append_tap(i, notes_[i].lane_start, notes_[i].lane_end, type); }
  int32_t append_directional(size_t i, int32_t s, int32_t e, int32_t type, int32_t tap) {
    NoteLinks links;
    links.tap = tap;
    return append(base(NoteKind::directional, i, s, e, type), i, links);
  }
  NoteLinks& links_at(int32_t index) { return links_[size_t(out_[size_t(index)].links)]; }

  int32_t take_channel(const JsonNote& first, const JsonNote& last) {
    auto start = double(first.ticks);
    size_t channel = 0;
    while (channel < kSlideChannels && !(channel_ends_[channel] < start)) ++channel;
    if (channel == kSlideChannels) channel = size_t(std::ranges::min_element(channel_ends_) - channel_ends_.begin());
    channel_ends_[channel] = std::max(channel_ends_[channel], double(last.ticks));
    return int32_t(channel);
  }

  // A hidden relay point on an occupied spot moves to the nearest free lane
  // (the lower one at equal distance); it stays when every lane is taken.
  std::pair<int32_t, int32_t> relay_bounds(const JsonNote& m) {
    if (occupied_.insert(position2(m))) return {m.lane_start, m.lane_end};
    int32_t width = width_of(m.lane_start, m.lane_end);
    int32_t last_candidate = std::max(12 - width, 0);
    std::array<int32_t, 12> candidates;
    size_t count = 0;
    for (int32_t x = 0; x <= last_candidate; ++x) candidates[count++] = x;
    auto distance = [&](int32_t x) { return std::abs(int64_t(x) - m.lane_start); };
    std::ranges::stable_sort(candidates.begin(), candidates.begin() + ptrdiff_t(count), {},
                             [&](int32_t x) { return std::pair(distance(x), x); });
    for (size_t j = 0; j < count; ++j) {
      int32_t x = candidates[j];
      if (occupied_.insert(Position2{m.ticks, x + 2})) return {x, x + width - 1};
    }
    return {m.lane_start, m.lane_end};
  }

  void build_slide(size_t c) {
    IndexRange k = kept(c);
    int32_t channel = take_channel(notes_[k.front()], notes_[k.back()]);
    bool guide = is_guide_[c];
    bool special = is_special(k);
    int32_t head = kNoNote;
    int32_t previous = kNoNote;
    std::vector<size_t>& remembered = remembered_;
    remembered.clear();
    for (size_t j = 0; j < k.size(); ++j) {
      size_t i = k[j];
      const JsonNote& m = notes_[i];
      int32_t p = kept_types_[chain_starts_kept_[c] + j];
      int32_t c_bit = critical_bit(m);
      auto [s, e] = p == 3 && is_hidden_relay(m) ? relay_bounds(m) : std::pair(m.lane_start, m.lane_end);

      Note point = base(NoteKind::slide, i, s, e, p);
      point.channel = note_code(channel);
      point.guide = guide;
      NoteLinks links;
      auto index = int32_t(out_.size());
      links.head = head == kNoNote ? index : head;
      head = links.head;
      append(point, i, links);
      activate(index);
      if (previous != kNoNote) links_at(previous).next = index;
      previous = index;

      int32_t tap = kNoNote, directional = kNoNote;
      if (guide && c_bit == 1 && is_any(m.base_type, {10, 13})) {
        tap = append_tap(i, s, e, 8);
        remembered.push_back(i);
      } else if (j == 0 && special && is_any(m.base_type, {9, 12})) {
        tap = append_tap(i, s, e, c_bit == 1 ? 8 : 7);
      } else if (p == 3 && is_hidden_relay(m)) {
        tap = append_tap(i, s, e, 3);
      } else if (m.base_type == 3 || m.category == 3) {
        if (c_bit == 1) tap = append_tap(i, s, e, 2);
        directional = append_directional(i, s, e, direction_type(m), tap);
      } else if (is_any(m.base_type, {8, 9, 11, 12})) {
        int32_t type = 5 + c_bit;
        if (m.category != 6) {
          if (m.base_type == 8) type = 1 + c_bit;
          else if (m.base_type != 11) type = 7 + c_bit;
        }
        tap = append_tap(i, s, e, type);
      } else if (is_any(m.base_type, {1, 2}) && c_bit == 1) {
        tap = append_tap(i, s, e, 2);
      }
      if (m.line_type == 1) directional = append_directional(i, s, e, 5, tap);
      else if (m.line_type == 2) directional = append_directional(i, s, e, 2, tap);

      NoteLinks& placed = links_at(index);
      placed.tap = tap;
      placed.directional = directional;
    }
    for (size_t i : remembered) {
      if (tap_positions_.contains(position3(notes_[i]))) continue;
      activate(append_tap(i, 8));
    }
  }

  // A record of several elements makes the same notes once for each.
  void build_plain_notes() {
    for (size_t i = 0; i < notes_.size(); ++i) {
      if (is_consumed(i)) continue;
      for (uint32_t copy = 0; copy < notes_[i].count; ++copy) build_plain_note(i);
    }
  }

  void build_plain_note(size_t i) {
    const JsonNote& n = notes_[i];
    if (n.base_type == 3 || n.category == 3) {
      int32_t tap = append_tap(i, tap_type(n));
      activate(append_directional(i, n.lane_start, n.lane_end, direction_type(n), tap));
    } else if (n.base_type == 4 || n.category == 8) {
      int32_t c = critical_bit(n);
      int32_t type = 1;
      if (is_any(n.base_type, {1, 2, 8})) type = 1 + c;
      else if (is_any(n.base_type, {4, 11})) type = 5 + c;
      else if (is_any(n.base_type, {9, 12})) type = 7 + c;
      int32_t tap = append_tap(i, type);
      if (type == 5 || type == 6 || n.direction == 1 || n.direction == 2)
        activate(append_directional(i, n.lane_start, n.lane_end, direction_type(n), tap));
      else
        activate(tap);
    } else {
      activate(append_tap(i, tap_type(n)));
    }
  }

  // Active notes in order of bar, then lane, stably. A note's bar comes from
  // its source's ticks, and bars grow strictly with ticks.
  void sort_active() {
    auto before = [this](uint32_t a, uint32_t b) {
      const Note& x = out_[a];
      const Note& y = out_[b];
      if (auto c = x.bar <=> y.bar; c != 0) return c < 0;
      return x.lane < y.lane;
    };
    if (!std::ranges::is_sorted(active_, before)) std::ranges::stable_sort(active_, before);
  }

  const std::vector<JsonNote>& notes_;
  const TickBarMap& map_;
  std::vector<std::optional<Fraction>> bars_;
  FlatHashMap<int64_t, size_t, PositionHash> ids_;
  IdSet consumed_;
  std::vector<size_t> chain_members_, chain_starts_;
  std::vector<size_t> kept_members_, chain_starts_kept_;
  std::vector<int32_t> kept_types_;
  std::vector<bool> has_line_type_, is_guide_;
  Position3Set chain_positions_, tap_positions_, special_starts_;
  Position2Set occupied_;
  std::array<double, kSlideChannels> channel_ends_{};
  std::vector<size_t> remembered_;

  std::vector<Note> out_;
  std::vector<NoteLinks> links_;
  std::vector<NoteSpeedRatio> speed_ratios_;
  std::vector<uint32_t> active_;
};

}  // namespace

void convert_json_notes(std::vector<JsonNote> notes, const TickBarMap& map, Score& score) {
  auto order_key = [](const JsonNote& n) { return std::tuple(n.ticks, n.lane_start, n.id); };
  // Charts usually list their notes in this order already; otherwise an
  // index permutation is sorted, and each record then moves once.
  if (!std::ranges::is_sorted(notes, {}, order_key)) {
    if (notes.size() > UINT32_MAX) throw std::bad_alloc();
    std::vector<uint32_t> order(notes.size());
    std::iota(order.begin(), order.end(), uint32_t{0});
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
      auto x = order_key(notes[a]), y = order_key(notes[b]);
      return x != y ? x < y : a < b;
    });
    apply_order(notes, order);
  }
  NoteConversion(notes, map).run(score);
}

}  // namespace vorlia
