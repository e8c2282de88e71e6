/*
 * Converts the JSON note records into score notes, their links and speed ratios, and an ordered
 * list of active notes. convert_json_notes first sorts the records by ticks, lane start and id.
 * NoteConversion::run then goes through fixed phases: it maps ids to notes, walks the connection
 * chains, drops close relay members, fills the position sets, builds a slide with marker notes for
 * each chain, turns the unchained records into taps and flicks, and sorts the active list. The
 * phases share the consumed flags, the kept member lists and the position sets, so each phase
 * relies on the earlier ones having run. Results collect in out_, links_, speed_ratios_ and
 * active_ and are moved into the Score at the end.
 */
#include "score_json/chart_json_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "score/apply_order.hpp"
#include "score/flat_hash.hpp"

namespace vorlia {

namespace {

// A (ticks, lane) spot, used to mark lanes as occupied at a tick.
struct Position2 {
  int64_t ticks;
  int32_t lane;
  friend bool operator==(Position2, Position2) = default;
};

// A (ticks, lane, width) spot, used to match taps with chain points exactly.
struct Position3 {
  int64_t ticks;
  int32_t lane;
  int32_t width;
  friend bool operator==(Position3, Position3) = default;
};

// One hash for ids and both position kinds: the fields are combined into one 64-bit word before
// mix_hash.
struct PositionHash {
  size_t operator()(int64_t id) const noexcept { return mix_hash(uint64_t(id)); }
  size_t operator()(Position2 p) const noexcept {
    return mix_hash(uint64_t(p.ticks) * 0x9E3779B97F4A7C15ULL ^ uint32_t(p.lane));
  }
  size_t operator()(Position3 p) const noexcept {
    // The lane goes into the high 32 bits and the width into the low 32, both xored with the
    // scaled ticks.
    return mix_hash(uint64_t(p.ticks) * 0x9E3779B97F4A7C15ULL ^ (uint64_t(uint32_t(p.lane)) << 32 | uint32_t(p.width)));
  }
};

using Position2Set = FlatHashSet<Position2, PositionHash>;
using Position3Set = FlatHashSet<Position3, PositionHash>;

// Lane arithmetic of the format is 32-bit and wraps.
int32_t wrapping_add(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapping_sub(int32_t a, int32_t b) noexcept { return int32_t(uint32_t(a) - uint32_t(b)); }

// The stored lane is lane_start plus 2, with wrapping; lane_start 0 gives lane 2.
int32_t lane_of(int32_t lane_start) noexcept { return wrapping_add(lane_start, 2); }

// Width is end minus start plus one: start 3 and end 5 give span 2 and width 3. Equal or reversed
// ends, and a span whose +1 would overflow, give width 1.
int32_t width_of(int32_t lane_start, int32_t lane_end) noexcept {
  int32_t span = wrapping_sub(lane_end, lane_start);
  return span >= 1 && span <= std::numeric_limits<int32_t>::max() - 1 ? span + 1 : 1;
}

Position2 position2(const JsonNote& n) noexcept { return {n.ticks, lane_of(n.lane_start)}; }
Position3 position3(const JsonNote& n) noexcept {
  return {n.ticks, lane_of(n.lane_start), width_of(n.lane_start, n.lane_end)};
}

// Compares a raw 32-bit field with each code's value; an empty list gives false.
template <class Code>
bool is_any(int32_t value, std::initializer_list<Code> codes) noexcept {
  return std::ranges::any_of(codes, [value](Code code) { return value == code_of(code); });
}
bool has_base(const JsonNote& n, std::initializer_list<JsonBaseType> codes) noexcept {
  return is_any(n.base_type, codes);
}
bool has_category(const JsonNote& n, std::initializer_list<JsonCategory> codes) noexcept {
  return is_any(n.category, codes);
}

// Either the base type or the category alone makes a note a relay.
bool is_relay(const JsonNote& n) noexcept {
  return has_base(n, {JsonBaseType::relay}) || has_category(n, {JsonCategory::relay});
}
// shown is false unless set, so a relay counts as hidden by default.
bool is_hidden_relay(const JsonNote& n) noexcept { return is_relay(n) && !n.shown; }
bool is_flick(const JsonNote& n) noexcept {
  return has_base(n, {JsonBaseType::flick_end}) || has_category(n, {JsonCategory::flick});
}

// Plain, trace and hidden taps each have a critical form.
TapType critical_if(bool critical, TapType type) noexcept {
  if (!critical) return type;
  switch (type) {
    case TapType::plain:
      return TapType::critical;
    case TapType::trace:
      return TapType::critical_trace;
    case TapType::hidden:
      return TapType::critical_hidden;
    default:
      return type;
  }
}

// Every code other than the two up-left and up-right codes, unknown ones included, gives up.
DirectionType direction_type(const JsonNote& n) noexcept {
  if (n.direction == code_of(JsonDirection::up_left)) return DirectionType::up_left;
  if (n.direction == code_of(JsonDirection::up_right)) return DirectionType::up_right;
  return DirectionType::up;
}

// The last kept member always ends the slide, whatever its base type. The lists are checked in the
// order end, start, invisible relay, so a base type found in an earlier list wins.
SlideType point_type(const JsonNote& n, bool last) noexcept {
  using enum JsonBaseType;
  if (last || has_base(n, {slide_end, flick_end, trace_end, hidden_end, guide_end})) return SlideType::end;
  if (has_base(n, {slide_start, tapped_start, hidden_start, guide_start})) return SlideType::start;
  if (has_base(n, {invisible_relay, guide_invisible_relay}) || has_category(n, {JsonCategory::invisible_relay}))
    return SlideType::invisible_relay;
  return SlideType::relay;
}

// The absolute difference is taken in unsigned arithmetic, so extremes of opposite sign do not
// overflow. a = -2 and b = 3 give 5.
uint64_t tick_distance(int64_t a, int64_t b) noexcept {
  return a >= b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
}

// The channels that take_channel assigns slides to.
constexpr size_t kSlideChannels = 36;

// Active notes made from one source note, one after another: from `first`
// in the list of active notes up to the next run.
struct SourceRun {
  // first indexes active_; source indexes notes_.
  uint32_t first;
  uint32_t source;
};

// The order of an active note: its source's ticks, then its lane and index
// packed into one word (the lane's sign flipped, so that it orders as
// unsigned), for a cheap comparison.
struct ActiveKey {
  // The default comparison orders by ticks, then by lane_index. Flipping the sign bit turns lane
  // -1 into 0x7FFFFFFF and lane 0 into 0x80000000, so -1 still orders first. The index breaks
  // ties.
  int64_t ticks;
  uint64_t lane_index;

  ActiveKey(int64_t source_ticks, int32_t lane, uint32_t index) noexcept
      : ticks(source_ticks), lane_index(uint64_t(uint32_t(lane) ^ 0x8000'0000u) << 32 | index) {}
  // The out_ index is the low 32 bits.
  uint32_t index() const noexcept { return uint32_t(lane_index); }
  friend auto operator<=>(const ActiveKey&, const ActiveKey&) = default;
};

// A list of sorted-note indices: one chain, or its kept members.
struct IndexRange {
  // Points into chain_members_ or kept_members_, so that vector must not grow while a range is in
  // use.
  const size_t* first;
  const size_t* last;
  size_t size() const noexcept { return size_t(last - first); }
  size_t front() const noexcept { return *first; }
  size_t back() const noexcept { return *(last - 1); }
  size_t operator[](size_t i) const noexcept { return first[i]; }
};

class NoteConversion {
 public:
  // Sets up one slot per source record in the bar cache, id owners and consumed flags.
  NoteConversion(const std::vector<JsonNote>& notes, const TickBarMap& map)
      : notes_(notes),
        map_(map),
        bars_(notes.size()),
        ids_(notes.size()),
        owners_(notes.size()),
        consumed_(notes.size()),
        special_starts_(0) {
    // count is how many identical copies a record stands for. Half as many again are reserved for
    // the marker notes.
    size_t elements = 0;
    for (const JsonNote& note : notes) elements += note.count;
    out_.reserve(elements + elements / 2);
    active_.reserve(elements);
    source_runs_.reserve(notes.size());
  }

  // Order matters: the sets need the kept members, slides need the sets, and sorting needs every
  // activation.
  void run(Score& score) {
    index_ids();
    find_chains();
    keep_members();
    fill_sets();
    // An end of minus infinity leaves a channel free for any start tick.
    channel_ends_.fill(-std::numeric_limits<double>::infinity());
    // chain_starts_ has one entry more than there are chains.
    for (size_t chain = 0; chain + 1 < chain_starts_.size(); ++chain) build_slide(chain);
    build_plain_notes();
    sort_active();
    score.notes = std::move(out_);
    score.links = std::move(links_);
    score.speed_ratios = std::move(speed_ratios_);
    score.active_notes = std::move(active_);
  }

 private:
  // Chain c spans the members between its start and the next chain's start.
  IndexRange chain(size_t c) const noexcept {
    return {chain_members_.data() + chain_starts_[c], chain_members_.data() + chain_starts_[c + 1]};
  }
  IndexRange kept(size_t c) const noexcept {
    return {kept_members_.data() + chain_starts_kept_[c], kept_members_.data() + chain_starts_kept_[c + 1]};
  }

  // Notes sharing an id are consumed together, through the note the id names.
  bool is_consumed(size_t i) const { return consumed_[owners_[i]] != 0; }
  // Returns true only for the first call on any note of an owner group, and marks the whole group.
  bool consume(size_t i) { return std::exchange(consumed_[owners_[i]], 1) == 0; }

  // An id names the last note that has it.
  void index_ids() {
    // A false result from insert_or_assign marks an id seen before. The later note overwrites the
    // entry, so the id maps to its last note.
    bool shared = false;
    for (size_t i = 0; i < notes_.size(); ++i) {
      shared = !ids_.insert_or_assign(notes_[i].id, i) || shared;
      // Each note owns itself unless ids repeat. If ids 7 sit on notes 0 and 2, both get owner 2
      // in the second pass.
      owners_[i] = i;
    }
    if (shared)
      for (size_t i = 0; i < notes_.size(); ++i) owners_[i] = *ids_.find(notes_[i].id);
  }

  // Chains follow next links from heads (no previous, some next); linked
  // notes that no head reached become chains of one point.
  void find_chains() {
    // The leading 0 lets chain c span starts[c] to starts[c+1].
    chain_starts_.push_back(0);
    for (size_t i = 0; i < notes_.size(); ++i) {
      const JsonNote& n = notes_[i];
      // Only unconsumed heads start a walk.
      if (is_consumed(i) || n.previous != kNoConnection || n.next == kNoConnection) continue;
      size_t k = i;
      for (;;) {
        // The walk stops at a note that was already taken, which also ends a cycle, and at a next
        // id that is not found. Every head gives a chain of at least one member.
        if (!consume(k)) break;
        chain_members_.push_back(k);
        if (notes_[k].next == kNoConnection) break;
        const size_t* found = ids_.find(notes_[k].next);
        if (found == nullptr) break;
        k = *found;
      }
      chain_starts_.push_back(chain_members_.size());
    }
    // This pass picks up linked notes that no head reached, such as members of a cycle. Each one
    // becomes a chain of one.
    for (size_t i = 0; i < notes_.size(); ++i) {
      const JsonNote& n = notes_[i];
      if (n.previous == kNoConnection && n.next == kNoConnection) continue;
      if (!consume(i)) continue;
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
          // Relays at ticks 480 and 481 keep only 481. The last member is always kept, so no chain
          // loses every point.
          if (is_relay(m) && is_relay(successor) && tick_distance(successor.ticks, m.ticks) <= 1) continue;
        }
        kept_members_.push_back(members[j]);
      }
      chain_starts_kept_.push_back(kept_members_.size());
      IndexRange k = kept(c);
      bool line_type = false, guide = false;
      for (size_t j = 0; j < k.size(); ++j) {
        const JsonNote& m = notes_[k[j]];
        // The last flag follows the kept list, so the last kept member ends the slide.
        kept_types_.push_back(point_type(m, j + 1 == k.size()));
        // One non-straight member marks the whole chain as having a line type; one guide member
        // marks it as a guide.
        line_type = line_type || m.line_type != code_of(JsonLineType::straight);
        guide = guide || has_category(m, {JsonCategory::guide}) ||
                has_base(m, {JsonBaseType::guide_start, JsonBaseType::guide_end});
      }
      has_line_type_.push_back(line_type);
      is_guide_.push_back(guide);
    }
  }

  // Reads tap_positions_, so it can be called only after the unchained records are inserted there.
  bool is_special(IndexRange members) const {
    const JsonNote& first = notes_[members.front()];
    const JsonNote& last = notes_[members.back()];
    return has_base(first, {JsonBaseType::hidden_start}) && has_base(last, {JsonBaseType::hidden_end}) &&
           has_category(last, {JsonCategory::hidden_slide_end}) && tap_positions_.contains(position3(first));
  }

  // The sets are sized once the chains are known, to what they will hold.
  void fill_sets() {
    size_t chains = chain_starts_.size() - 1;
    // Counts the records not flagged consumed, to size the sets for unchained notes.
    size_t single = notes_.size() - size_t(std::ranges::count(consumed_, 1));
    chain_positions_ = Position3Set(chain_members_.size());
    tap_positions_ = Position3Set(single);
    occupied_ = Position2Set(kept_members_.size() + single);
    // Every chain member goes in here, dropped relays too, so that taps on those spots are
    // matched.
    for (size_t i : chain_members_) chain_positions_.insert(position3(notes_[i]));
    for (size_t c = 0; c < chains; ++c) {
      IndexRange k = kept(c);
      for (size_t j = 0; j < k.size(); ++j) {
        const JsonNote& m = notes_[k[j]];
        // Hidden relays are skipped here, because relay_bounds places them later.
        if (is_hidden_relay(m)) continue;
        SlideType p = kept_types_[chain_starts_kept_[c] + j];
        using enum JsonBaseType;
        bool critical_tap = has_base(m, {slide_end, slide_start}) && m.critical;
        // In chains with a non-straight line type, relay points also occupy their spot when a
        // relay base type or category says so. Otherwise only flick, start and end kinds and
        // critical slide starts or ends occupy one.
        bool occupies = !has_line_type_[c] || p != SlideType::relay
                            ? has_base(m, {flick_end, tapped_start, hidden_start, trace_end, hidden_end}) ||
                                  has_category(m, {JsonCategory::flick}) || critical_tap
                            : has_base(m, {flick_end, relay, tapped_start, hidden_start, trace_end, hidden_end}) ||
                                  has_category(m, {JsonCategory::relay, JsonCategory::flick}) || critical_tap;
        if (occupies) occupied_.insert(position2(m));
      }
    }
    // Every unchained record occupies its spot and is recorded as a tap position.
    for (size_t i = 0; i < notes_.size(); ++i) {
      if (is_consumed(i)) continue;
      occupied_.insert(position2(notes_[i]));
      tap_positions_.insert(position3(notes_[i]));
    }
    // Runs only after tap_positions_ is complete, since is_special reads it.
    for (size_t c = 0; c < chains; ++c)
      if (is_special(chain(c))) special_starts_.insert(position3(notes_[chain(c).front()]));
  }

  // A tap on a slide's spot loses its critical form, unless it starts a special slide.
  TapType tap_type(const JsonNote& n) const {
    using enum JsonBaseType;
    // The trace checks come first, so a trace keeps its critical form even on a chain spot.
    if (has_category(n, {JsonCategory::trace}) || has_base(n, {trace_flick, trace_end}))
      return critical_if(n.critical, TapType::trace);
    TapType type = TapType::plain;
    if (has_base(n, {slide_end, slide_start, flick_end, tapped_start}))
      type = critical_if(n.critical, TapType::plain);
    else if (has_base(n, {hidden_start, hidden_end}))
      type = critical_if(n.critical, TapType::hidden);
    Position3 position = position3(n);
    // A tap keeps its type at a special start or off every chain point. Otherwise critical becomes
    // plain and critical_hidden becomes hidden.
    if (special_starts_.contains(position) || !chain_positions_.contains(position)) return type;
    if (type == TapType::critical) return TapType::plain;
    if (type == TapType::critical_hidden) return TapType::hidden;
    return type;
  }

  // Several notes come from one source record, so its bar is computed once and cached.
  const Fraction& bar(size_t i) {
    if (!bars_[i]) bars_[i] = tick_to_bar(map_, notes_[i].ticks);
    return *bars_[i];
  }

  Note base(NoteKind kind, size_t i, int32_t lane_start, int32_t lane_end, uint8_t type) {
    Note note;
    note.kind = kind;
    note.bar = bar(i);
    note.lane = lane_of(lane_start);
    note.width = width_of(lane_start, lane_end);
    note.type = type;
    return note;
  }

  // Each note is activated as it is appended, so indices grow in the order
  // of activation. The source note i is kept for its ticks, once a run.
  void activate(int32_t index, size_t i) {
    if (source_runs_.empty() || source_runs_.back().source != i)
      source_runs_.push_back(SourceRun{uint32_t(active_.size()), uint32_t(i)});
    active_.push_back(uint32_t(index));
  }

  // Appends a note made from source note i, which lends it its speed ratio.
  int32_t append(Note note, size_t i, const NoteLinks& links = {}) {
    // The kMaxNotes cap keeps every index within 32 bits; going past it throws bad_alloc.
    if (out_.size() >= kMaxNotes) throw std::bad_alloc();
    auto index = int32_t(out_.size());
    // Taps carry no links record. Every other kind gets the next slot in links_.
    if (note.kind != NoteKind::tap) {
      note.links = int32_t(links_.size());
      links_.push_back(links);
    }
    out_.push_back(note);
    // A speed ratio is stored only when it differs from 1 by more than 0.0001.
    if (double speed = notes_[i].speed; std::fabs(speed - 1.0) > 0.0001)
      speed_ratios_.push_back(NoteSpeedRatio{uint32_t(index), speed});
    return index;
  }
  int32_t append_tap(size_t i, int32_t s, int32_t e, TapType type) {
    return append(base(NoteKind::tap, i, s, e, code_of(type)), i);
  }
  int32_t append_tap(size_t i, TapType type) { return append_tap(i, notes_[i].lane_start, notes_[i].lane_end, type); }
  int32_t append_directional(size_t i, int32_t s, int32_t e, DirectionType type, int32_t tap) {
    NoteLinks links;
    links.tap = tap;
    return append(base(NoteKind::directional, i, s, e, code_of(type)), i, links);
  }
  // Valid only for notes that got a links record, so not for taps.
  NoteLinks& links_at(int32_t index) { return links_[size_t(out_[size_t(index)].links)]; }

  // Takes the first channel whose end is strictly before the slide's start, and otherwise reuses
  // the one ending earliest. With ends 100 and 500, a slide over 300 to 800 takes channel 0, whose
  // end becomes 800.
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
    // A true result means the spot was free and is now taken.
    if (occupied_.insert(position2(m))) return {m.lane_start, m.lane_end};
    int32_t width = width_of(m.lane_start, m.lane_end);
    // Start lanes 0 to 12 minus width are tried: width 3 gives 0 to 9. Width is at least 1, so at
    // most 12 candidates fill the array.
    int32_t last_candidate = std::max(12 - width, 0);
    std::array<int32_t, 12> candidates;
    size_t count = 0;
    for (int32_t x = 0; x <= last_candidate; ++x) candidates[count++] = x;
    // The distance is computed in 64 bits, so extreme lane starts do not overflow.
    auto distance = [&](int32_t x) { return std::abs(int64_t(x) - m.lane_start); };
    // Sorting by (distance, lane) breaks ties toward the lower lane. lane_start 5 with width 1
    // tries 5, 4, 6, 3, 7 and so on.
    std::ranges::stable_sort(candidates.begin(), candidates.begin() + ptrdiff_t(count), {},
                             [&](int32_t x) { return std::pair(distance(x), x); });
    for (size_t j = 0; j < count; ++j) {
      int32_t x = candidates[j];
      // The spot checked uses x + 2, the same offset lane_of adds.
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
    // The member buffer is reused from slide to slide.
    std::vector<size_t>& remembered = remembered_;
    remembered.clear();
    for (size_t j = 0; j < k.size(); ++j) {
      size_t i = k[j];
      const JsonNote& m = notes_[i];
      SlideType p = kept_types_[chain_starts_kept_[c] + j];
      const bool hidden_relay = p == SlideType::relay && is_hidden_relay(m);
      auto [s, e] = hidden_relay ? relay_bounds(m) : std::pair(m.lane_start, m.lane_end);

      Note point = base(NoteKind::slide, i, s, e, code_of(p));
      point.channel = note_code(channel);
      point.guide = guide;
      NoteLinks links;
      // The index is taken before append so that the first point can name itself as head. Later
      // points reuse that head.
      auto index = int32_t(out_.size());
      links.head = head == kNoNote ? index : head;
      head = links.head;
      append(point, i, links);
      // Only the slide point is activated here; its marker taps and directionals are not.
      activate(index, i);
      if (previous != kNoNote) links_at(previous).next = index;
      previous = index;

      int32_t tap = kNoNote, directional = kNoNote;
      using enum JsonBaseType;
      // The first matching case picks the point's marker; a point matching none gets no tap.
      if (guide && m.critical && has_base(m, {guide_start, guide_end})) {
        tap = append_tap(i, s, e, TapType::critical_hidden);
        // A critical guide end gets a second, active hidden tap after the slide, unless an
        // unchained record already stands at its spot.
        remembered.push_back(i);
      } else if (j == 0 && special && has_base(m, {hidden_start, hidden_end})) {
        tap = append_tap(i, s, e, critical_if(m.critical, TapType::hidden));
      } else if (hidden_relay) {
        tap = append_tap(i, s, e, TapType::relay_mark);
      } else if (is_flick(m)) {
        // The critical tap is made first so that the directional can link to it.
        if (m.critical) tap = append_tap(i, s, e, TapType::critical);
        directional = append_directional(i, s, e, direction_type(m), tap);
      } else if (has_base(m, {tapped_start, hidden_start, trace_end, hidden_end})) {
        // Trace category gives trace. Otherwise tapped_start gives plain, trace_end gives trace
        // and the hidden kinds give hidden.
        TapType type = TapType::trace;
        if (!has_category(m, {JsonCategory::trace})) {
          if (has_base(m, {tapped_start}))
            type = TapType::plain;
          else if (!has_base(m, {trace_end}))
            type = TapType::hidden;
        }
        tap = append_tap(i, s, e, critical_if(m.critical, type));
      } else if (has_base(m, {slide_end, slide_start}) && m.critical) {
        tap = append_tap(i, s, e, TapType::critical);
      }
      // An easing line type adds its own directional; when a flick also made one, the point's
      // links keep the easing one.
      if (m.line_type == code_of(JsonLineType::ease_out))
        directional = append_directional(i, s, e, DirectionType::down_left, tap);
      else if (m.line_type == code_of(JsonLineType::ease_in))
        directional = append_directional(i, s, e, DirectionType::down, tap);

      // The links are fetched after the marker appends, because those appends can grow links_ and
      // move its records.
      NoteLinks& placed = links_at(index);
      placed.tap = tap;
      placed.directional = directional;
    }
    for (size_t i : remembered) {
      if (tap_positions_.contains(position3(notes_[i]))) continue;
      activate(append_tap(i, TapType::critical_hidden), i);
    }
  }

  // A record of several elements makes the same notes once for each.
  void build_plain_notes() {
    // Each copy of a merged record gets its own notes and activations.
    for (size_t i = 0; i < notes_.size(); ++i) {
      if (is_consumed(i)) continue;
      for (uint32_t copy = 0; copy < notes_[i].count; ++copy) build_plain_note(i);
    }
  }

  void build_plain_note(size_t i) {
    const JsonNote& n = notes_[i];
    using enum JsonBaseType;
    // A flick appends its tap, but only the directional is activated.
    if (is_flick(n)) {
      int32_t tap = append_tap(i, tap_type(n));
      activate(append_directional(i, n.lane_start, n.lane_end, direction_type(n), tap), i);
    } else if (has_base(n, {trace_flick}) || has_category(n, {JsonCategory::tap_or_flick})) {
      TapType type = TapType::plain;
      if (has_base(n, {slide_end, slide_start, tapped_start}))
        type = critical_if(n.critical, TapType::plain);
      else if (has_base(n, {trace_flick, trace_end}))
        type = critical_if(n.critical, TapType::trace);
      else if (has_base(n, {hidden_start, hidden_end}))
        type = critical_if(n.critical, TapType::hidden);
      int32_t tap = append_tap(i, type);
      // A directional is added for trace types or for an up-left or up-right direction; otherwise
      // the tap alone is active.
      if (is_trace_code(code_of(type)) || is_any(n.direction, {JsonDirection::up_left, JsonDirection::up_right}))
        activate(append_directional(i, n.lane_start, n.lane_end, direction_type(n), tap), i);
      else
        activate(tap, i);
    } else {
      activate(append_tap(i, tap_type(n)), i);
    }
  }

  // Calls visit with the key of each active note in turn while it returns true.
  template <class Visit>
  bool visit_keys(Visit visit) const {
    for (size_t r = 0; r < source_runs_.size(); ++r) {
      // A run ends where the next run starts, and the last run ends at the end of active_.
      size_t last = r + 1 < source_runs_.size() ? source_runs_[r + 1].first : active_.size();
      int64_t ticks = notes_[source_runs_[r].source].ticks;
      for (size_t k = source_runs_[r].first; k < last; ++k)
        if (!visit(ActiveKey{ticks, out_[active_[k]].lane, active_[k]})) return false;
    }
    return true;
  }

  // Active notes in order of bar, then lane, stably. A note's bar comes from
  // its source's ticks, and bars grow strictly with ticks, so the ticks stand
  // in for the bar; the index, growing with activation, keeps the order stable.
  void sort_active() {
    // Every key is unique because each out_ index is activated once, so a strictly ascending pass
    // proves the list sorted.
    std::optional<ActiveKey> previous;
    bool sorted = visit_keys([&](const ActiveKey& key) {
      bool ascending = !previous || *previous < key;
      previous = key;
      return ascending;
    });
    if (sorted) return;
    std::vector<ActiveKey> keys;
    keys.reserve(active_.size());
    visit_keys([&](const ActiveKey& key) {
      keys.push_back(key);
      return true;
    });
    // The plain notes, activated last in source order, mostly make one
    // ascending run: only what comes before it is sorted, then merged with it.
    auto run = keys.end() - 1;
    while (run != keys.begin() && *(run - 1) < *run) --run;
    std::ranges::sort(keys.begin(), run);
    std::ranges::inplace_merge(keys.begin(), run, keys.end());
    // The sorted keys are written back as indices.
    std::ranges::transform(keys, active_.begin(), &ActiveKey::index);
  }

  const std::vector<JsonNote>& notes_;
  const TickBarMap& map_;
  // Lazily computed bar of each source record.
  std::vector<std::optional<Fraction>> bars_;
  // Maps each id to the last note index that has it.
  FlatHashMap<int64_t, size_t, PositionHash> ids_;
  std::vector<size_t> owners_;
  // Flags indexed by owner, not by note.
  std::vector<uint8_t> consumed_;
  std::vector<size_t> chain_members_, chain_starts_;
  std::vector<size_t> kept_members_, chain_starts_kept_;
  std::vector<SlideType> kept_types_;
  std::vector<bool> has_line_type_, is_guide_;
  // Chain point spots, unchained tap spots, and the starts of special slides.
  Position3Set chain_positions_, tap_positions_, special_starts_;
  Position2Set occupied_;
  // The last tick of each channel's latest slide.
  std::array<double, kSlideChannels> channel_ends_{};
  std::vector<size_t> remembered_;

  std::vector<Note> out_;
  std::vector<NoteLinks> links_;
  std::vector<NoteSpeedRatio> speed_ratios_;
  std::vector<uint32_t> active_;
  std::vector<SourceRun> source_runs_;
};

}  // namespace

// Sorting by (ticks, lane start, id) fixes the order of source records, and with it the order of
// notes and activations.
void convert_json_notes(std::vector<JsonNote> notes, const TickBarMap& map, Score& score) {
  auto order_key = [](const JsonNote& n) { return std::tuple(n.ticks, n.lane_start, n.id); };
  // Every record makes a note at least, so no more of them fit than notes;
  // below that limit their indices take 32 bits.
  if (notes.size() > kMaxNotes) throw std::bad_alloc();
  // Charts usually list their notes in this order already; otherwise an
  // index permutation is sorted, and each record then moves once.
  if (!std::ranges::is_sorted(notes, {}, order_key)) {
    std::vector<uint32_t> order(notes.size());
    std::iota(order.begin(), order.end(), uint32_t{0});
    std::ranges::sort(order, [&](uint32_t a, uint32_t b) {
      auto x = order_key(notes[a]), y = order_key(notes[b]);
      // Ties fall back to the original index, so equal keys keep their input order. apply_order
      // then moves each record into place.
      return x != y ? x < y : a < b;
    });
    apply_order(notes, order);
  }
  NoteConversion(notes, map).run(score);
}

}  // namespace vorlia
