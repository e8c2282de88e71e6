/*
 * Works out once per drawing what SegmentDrawer reuses in every segment, and finds which active
 * notes each segment visits. check_note_links must pass first, since index_notes and chain_of
 * index notes by their links as given. index_notes gives each slide position the bar range of its
 * whole chain and sorts positions by the low end, so that collect_visits can sweep forward as
 * segments rise. Seconds of notes and events sit in NaN-marked slots that are filled on first
 * lookup.
 */
#include "drawing/segment_drawer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "drawing/escape_xml.hpp"
#include "score/score_events.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

// kNoNote is the one value allowed outside the range; a negative link is refused before the cast
// to unsigned.
bool link_ok(int64_t link, size_t count) noexcept { return link == kNoNote || (link >= 0 && uint64_t(link) < count); }

}  // namespace

std::expected<void, DrawError> check_note_links(const Score& score) {
  const size_t count = score.notes.size();
  for (const Note& note : score.notes) {
    const NoteLinks& links = links_of(score, note);
    bool ok = true;
    // Only directional and slide notes have their links read, so links of taps are not checked.
    if (note.kind == NoteKind::directional) ok = link_ok(links.tap, count);
    if (note.kind == NoteKind::slide)
      ok = link_ok(links.tap, count) && link_ok(links.directional, count) && link_ok(links.next, count) &&
           link_ok(links.head, count);
    if (!ok)
      return std::unexpected(DrawError{ErrorKind::broken_score, "broken score: a note link lies outside the notes"});
  }
  for (uint32_t index : score.active_notes)
    if (index >= count)
      return std::unexpected(
          DrawError{ErrorKind::broken_score, "broken score: an active note index lies outside the notes"});
  return {};
}

namespace {

// The chain whose walk starts at `head`, made on its first call.
size_t chain_of(NoteIndex& index, const Score& score, std::vector<int64_t>& relays, int64_t head) {
  // Memoized by head: every later point of the same slide gets the chain already made.
  if (index.chain_of_head[size_t(head)] != kNoPosition) return index.chain_of_head[size_t(head)];
  const Fraction head_bar = score.notes[size_t(head)].bar;
  // `first` is where the chain's bars begin in chain_bars, so they stay contiguous; `count` starts
  // at 1 for the head's own bar.
  SlideChain chain{index.chain_bars.size(), 1, head_bar, head_bar};
  index.chain_bars.push_back(head_bar);
  // Each piece adds only its end point, so passed-over points never enter the chain. Example: head
  // at bar 1 with pieces ending at bars 3 and 2 gives bars [1, 3, 2], count 3, low 1, high 3.
  walk_body(score, head, relays, [&](int64_t, int64_t to, std::span<const int64_t>) {
    const Fraction bar = score.notes[size_t(to)].bar;
    index.chain_bars.push_back(bar);
    ++chain.count;
    chain.low = std::min(chain.low, bar);
    chain.high = std::max(chain.high, bar);
  });
  index.chain_of_head[size_t(head)] = index.chains.size();
  index.chains.push_back(chain);
  return index.chains.size() - 1;
}

}  // namespace

NoteIndex index_notes(const Score& score, std::span<const Event> events) {
  NoteIndex index;
  const std::vector<uint32_t>& active = score.active_notes;
  const std::vector<Note>& notes = score.notes;
  const size_t count = active.size();
  index.tick_classes.resize(count);
  index.next_labelled.resize(count);
  index.position_chain.assign(count, kNoPosition);
  index.reach_low.resize(count);
  index.reach_high.resize(count);
  index.chain_of_head.assign(notes.size(), kNoPosition);
  std::vector<int64_t> relays;
  for (size_t position = 0; position < count; ++position) {
    const Note& note = notes[active[position]];
    index.tick_classes[position] = tick_class(note, score);
    // A tap or directional reaches only its own bar.
    index.reach_low[position] = index.reach_high[position] = note.bar;
    if (note.kind != NoteKind::slide) continue;
    int64_t head = static_cast<int64_t>(active[position]);
    const int32_t linked_head = links_of(score, note).head;
    // A point whose head link names a slide joins that head's chain; otherwise the point starts a
    // chain itself.
    if (linked_head != kNoNote && notes[size_t(linked_head)].kind == NoteKind::slide) head = linked_head;
    const size_t chain = chain_of(index, score, relays, head);
    index.position_chain[position] = chain;
    index.reach_low[position] = index.chains[chain].low;
    index.reach_high[position] = index.chains[chain].high;
  }

  // The following labelled note lies past every note at the same bar; the
  // active notes never go down in bar.
  size_t labelled_after = kNoPosition;
  // Scanned backward so that labelled_after is known. Example: positions 0 and 1 at bar 2,
  // position 2 labelled at bar 3: position 2 gets none, 1 gets 2, and 0 copies 1's value.
  // labelled_after is set after the assignment, so no note names itself.
  for (size_t position = count; position-- > 0;) {
    const bool same_bar_follows = position + 1 < count &&
                                  notes[active[position + 1]].bar == notes[active[position]].bar;
    index.next_labelled[position] = same_bar_follows ? index.next_labelled[position + 1] : labelled_after;
    if (index.tick_classes[position] == kTickLabelled) labelled_after = position;
  }

  index.by_reach_low.resize(count);
  std::iota(index.by_reach_low.begin(), index.by_reach_low.end(), size_t{0});
  // Stable, so positions of equal reach_low keep their order.
  std::stable_sort(index.by_reach_low.begin(), index.by_reach_low.end(),
                   [&](size_t a, size_t b) { return index.reach_low[a] < index.reach_low[b]; });

  // Each event lands in exactly one count; a speed detail wins over label fields.
  for (const Event& event : events) {
    if (detail_of(event).speed)
      ++index.speed_events;
    else if (has_label_fields(event))
      ++index.flag_events;
    else
      ++index.plain_events;
  }
  return index;
}

DrawingMemo empty_drawing_memo(const Score& score) {
  // NaN is never a real seconds value, so it can mark an empty slot.
  constexpr double kNotYet = std::numeric_limits<double>::quiet_NaN();
  DrawingMemo memo;
  memo.note_seconds.assign(score.notes.size(), kNotYet);
  memo.event_seconds.assign(event_count(score), kNotYet);
  memo.speed_texts.resize(event_count(score));
  return memo;
}

SizeMemo empty_size_memo(size_t positions) {
  SizeMemo memo;
  memo.position_sizes.resize(positions);
  memo.tick_values.resize(positions);
  memo.position_sized.assign(positions, 0);
  return memo;
}

LyricOrder order_lyric(const Lyric* lyric) {
  LyricOrder order{lyric, {}};
  // A null lyric gives an empty order.
  if (lyric == nullptr) return order;
  order.by_bar.resize(lyric->words.size());
  std::iota(order.by_bar.begin(), order.by_bar.end(), size_t{0});
  std::stable_sort(order.by_bar.begin(), order.by_bar.end(),
                   [&](size_t a, size_t b) { return lyric->words[a].bar < lyric->words[b].bar; });
  return order;
}

// Declaration order matters: laid_out_events_ is built before events_ may point into it, and
// index_ and sweep_ are built from events_ and index_.
SegmentDrawer::SegmentDrawer(const Score& score, TimeCaches& caches, const Lyric* lyric, const DrawingOptions& options,
                             std::span<const OverlayMark> marks)
    : score_(score),
      caches_(caches),
      notes_(score.notes),
      laid_out_events_(score.markers.marks.empty() ? std::vector<Event>{} : all_events(score)),
      events_(score.markers.marks.empty() ? std::span<const Event>(score.events) : laid_out_events_),
      timeline_(build_timeline(score, caches)),
      options_(options),
      marks_(marks),
      lane_width_(options.lane_width),
      margin_x_(options.margin_x),
      lanes_width_(vorlia::lanes_width(options)),
      segment_width_(segment_width(options)),
      index_(index_notes(score, events_)),
      sweep_(start_sweep(index_)),
      lyric_(order_lyric(lyric)),
      sizes_(empty_size_memo(score.active_notes.size())),
      memo_(empty_drawing_memo(score)) {
  // Nearly every note and event is looked up once: the seconds cache takes
  // them without growing on the way.
  caches_.seconds.reserve(std::min(score.notes.size() + events_.size(), kTimingCacheLimit));
}

// Geometry is rebuilt for each segment before anything reads a y; speed marks are drawn last, over
// the notes.
void SegmentDrawer::draw(Segment segment, std::string& out) {
  segment_ = segment;
  geometry_.emplace(score_, caches_, options_, segment);
  draw_grid(out);
  draw_notes(out);
  draw_speed(out);
}

const Event& SegmentDrawer::state_at(Fraction bar) const { return state_in_force(timeline_, bar); }

double SegmentDrawer::seconds(Fraction bar) const { return time_seconds(score_, caches_, bar); }

namespace {

// A bar's seconds are never NaN: NaN marks seconds not yet looked up.
double memo_seconds(double& memo, const Score& score, TimeCaches& caches, Fraction bar) {
  // Filled on first call; later calls reuse the slot.
  if (std::isnan(memo)) memo = time_seconds(score, caches, bar);
  return memo;
}

}  // namespace

double SegmentDrawer::note_y(int64_t index) {
  return geometry_->y_at(memo_seconds(memo_.note_seconds[size_t(index)], score_, caches_, notes_[size_t(index)].bar));
}

double SegmentDrawer::entry_y(const EventEntry& entry) {
  // A bar's own entry has no memo slot and takes its y from the geometry each time.
  if (entry.event == nullptr) return y_of(entry.bar);
  return geometry_->y_at(memo_seconds(memo_.event_seconds[event_index(*entry.event)], score_, caches_, entry.bar));
}

double SegmentDrawer::note_center(const Note& note) const {
  // Lane 2 is the left edge of the lanes. Example: lane 2, width 3 gives the margin plus 1.5 lane
  // widths.
  return margin_x_ + (double(note.width) * 0.5 + double(note.lane) - 2.0) * lane_width_;
}

void SegmentDrawer::start_image(ElementWriter& image, std::string_view name) const {
  image.start("image").open_attribute("href");
  // Host and extension pass through append_xml_attribute; the href is host, '/', name, '.',
  // extension.
  append_xml_attribute(image.direct(), options_.note_host);
  image.character('/').text(name).character('.');
  append_xml_attribute(image.direct(), options_.note_asset_extension);
  image.close_attribute();
}

namespace {

bool chain_visited(VisitSweep& sweep, const NoteIndex& index, size_t chain, Fraction low, Fraction high) {
  // The verdict is kept under the current stamp, so a chain shared by many positions is judged
  // once per segment.
  if (sweep.chain_stamp[chain] == sweep.stamp) return sweep.chain_verdict[chain] != 0;
  bool below = false;
  bool visited = false;
  // Visited when a stopping bar lies in [low, high), or when a bar at or above low comes after one
  // below it. Example: low 4, high 8: bars [2, 10] are visited because the body crosses the
  // segment, while bars [10, 12] are not.
  for (size_t k = 0; k < index.chains[chain].count && !visited; ++k) {
    const Fraction bar = index.chain_bars[index.chains[chain].first + k];
    if (bar < low)
      below = true;
    else
      visited = bar < high || below;
  }
  sweep.chain_stamp[chain] = sweep.stamp;
  sweep.chain_verdict[chain] = visited ? 1 : 0;
  return visited;
}

}  // namespace

VisitSweep start_sweep(const NoteIndex& index) {
  VisitSweep sweep;
  // Stamps start at 0 and collect_visits raises the stamp before any use, so no verdict counts
  // until it is worked out.
  sweep.chain_stamp.assign(index.chains.size(), 0);
  sweep.chain_verdict.assign(index.chains.size(), 0);
  return sweep;
}

void collect_visits(VisitSweep& sweep, const NoteIndex& index, Fraction low, Fraction high) {
  // A lower start clears the sweep and rescans by_reach_low from its beginning.
  if (sweep.last_low && low < *sweep.last_low) {
    sweep.next = 0;
    sweep.live.clear();
  }
  sweep.last_low = low;
  // Takes in every position whose reach begins below the segment's top.
  while (sweep.next < index.by_reach_low.size() && index.reach_low[index.by_reach_low[sweep.next]] < high)
    sweep.live.push_back(index.by_reach_low[sweep.next++]);
  // Later segments start higher still, so what ends below this one is done.
  std::erase_if(sweep.live, [&](size_t position) { return index.reach_high[position] < low; });
  // The new stamp makes every chain verdict of the last segment stale.
  ++sweep.stamp;
  sweep.visited.clear();
  for (size_t position : sweep.live) {
    const size_t chain = index.position_chain[position];
    // A tap or directional that is still live has low <= bar < high, so it is visited without a
    // chain check.
    if (chain == kNoPosition || chain_visited(sweep, index, chain, low, high)) sweep.visited.push_back(position);
  }
  // live is in reach_low order, so it is sorted back into position order.
  std::sort(sweep.visited.begin(), sweep.visited.end());
}

}  // namespace vorlia
