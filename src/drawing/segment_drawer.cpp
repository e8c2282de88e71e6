#include "drawing/segment_drawer.hpp"

#include <algorithm>
#include <numeric>

#include "drawing/escape_xml.hpp"
#include "score/timeline.hpp"

namespace vorlia {

namespace {

bool link_ok(int64_t link, size_t count) noexcept { return link == kNoNote || (link >= 0 && uint64_t(link) < count); }

}  // namespace

std::expected<void, DrawError> check_note_links(const Score& score) {
  const size_t count = score.notes.size();
  for (const Note& note : score.notes) {
    const NoteLinks& links = links_of(score, note);
    bool ok = true;
    if (note.kind == NoteKind::directional) ok = link_ok(links.tap, count);
    if (note.kind == NoteKind::slide)
      ok = link_ok(links.tap, count) && link_ok(links.directional, count) && link_ok(links.next, count) &&
           link_ok(links.head, count);
    if (!ok) return std::unexpected(DrawError{DrawFault::broken_score, "broken score: a note link lies outside the notes"});
  }
  for (uint32_t index : score.active_notes)
    if (index >= count)
      return std::unexpected(DrawError{DrawFault::broken_score, "broken score: an active note index lies outside the notes"});
  return {};
}

SegmentDrawer::SegmentDrawer(const Score& score, TimeCaches& caches, const Lyric* lyric, const DrawingOptions& options,
                             std::span<const OverlayMark> marks)
    : score_(score),
      caches_(caches),
      notes_(score.notes),
      timeline_(build_timeline(score, caches)),
      lyric_(lyric),
      options_(options),
      marks_(marks),
      lane_width_(options.lane_width),
      margin_x_(options.margin_x),
      lanes_width_(vorlia::lanes_width(options)),
      segment_width_(segment_width(options)) {
  index_notes();
  for (const Event& event : score.events) {
    if (detail_of(event).speed)
      ++speed_events_;
    else if (has_label_fields(event))
      ++flag_events_;
    else
      ++plain_events_;
  }
  if (lyric_ != nullptr) {
    lyric_order_.resize(lyric_->words.size());
    std::iota(lyric_order_.begin(), lyric_order_.end(), size_t{0});
    std::stable_sort(lyric_order_.begin(), lyric_order_.end(),
                     [&](size_t a, size_t b) { return lyric_->words[a].bar < lyric_->words[b].bar; });
  }
}

void SegmentDrawer::index_notes() {
  const std::vector<uint32_t>& active = score_.active_notes;
  const size_t count = active.size();
  tick_classes_.resize(count);
  next_labelled_.resize(count);
  position_chain_.assign(count, kNone);
  reach_low_.resize(count);
  reach_high_.resize(count);
  position_sizes_.resize(count);
  tick_values_.resize(count);
  position_sized_.assign(count, 0);
  chain_of_head_.assign(notes_.size(), kNone);
  for (size_t position = 0; position < count; ++position) {
    const Note& note = notes_[active[position]];
    tick_classes_[position] = tick_class(note, score_);
    reach_low_[position] = reach_high_[position] = note.bar;
    if (note.kind != NoteKind::slide) continue;
    int64_t head = static_cast<int64_t>(active[position]);
    const int32_t linked_head = links_of(score_, note).head;
    if (linked_head != kNoNote && notes_[size_t(linked_head)].kind == NoteKind::slide) head = linked_head;
    const size_t chain = chain_of(head);
    position_chain_[position] = chain;
    reach_low_[position] = chains_[chain].low;
    reach_high_[position] = chains_[chain].high;
  }
  chain_stamp_.assign(chains_.size(), 0);
  chain_verdict_.assign(chains_.size(), 0);

  // The following labelled note lies past every note at the same bar; the
  // active notes never go down in bar.
  size_t labelled_after = kNone;
  for (size_t position = count; position-- > 0;) {
    const bool same_bar_follows =
        position + 1 < count && notes_[active[position + 1]].bar == notes_[active[position]].bar;
    next_labelled_[position] = same_bar_follows ? next_labelled_[position + 1] : labelled_after;
    if (tick_classes_[position] == kTickLabelled) labelled_after = position;
  }

  by_reach_low_.resize(count);
  std::iota(by_reach_low_.begin(), by_reach_low_.end(), size_t{0});
  std::stable_sort(by_reach_low_.begin(), by_reach_low_.end(),
                   [&](size_t a, size_t b) { return reach_low_[a] < reach_low_[b]; });
}

size_t SegmentDrawer::chain_of(int64_t head) {
  if (chain_of_head_[head] != kNone) return chain_of_head_[head];
  const Fraction head_bar = notes_[size_t(head)].bar;
  Chain chain{chain_bars_.size(), 1, head_bar, head_bar};
  chain_bars_.push_back(head_bar);
  walk_body(head, [&](int64_t, int64_t to, std::span<const int64_t>) {
    const Fraction bar = notes_[size_t(to)].bar;
    chain_bars_.push_back(bar);
    ++chain.count;
    chain.low = std::min(chain.low, bar);
    chain.high = std::max(chain.high, bar);
  });
  chain_of_head_[head] = chains_.size();
  chains_.push_back(chain);
  return chains_.size() - 1;
}

void SegmentDrawer::draw(Segment segment, std::string& out) {
  segment_ = segment;
  geometry_.emplace(score_, caches_, options_, segment);
  draw_grid(out);
  draw_notes(out);
  draw_speed(out);
}

const Event& SegmentDrawer::state_at(Fraction bar) const { return state_in_force(timeline_, bar); }

double SegmentDrawer::seconds(Fraction bar) const { return time_seconds(score_, caches_, bar); }

double SegmentDrawer::note_center(const Note& note) const {
  return margin_x_ + (double(note.width) * 0.5 + double(note.lane) - 2.0) * lane_width_;
}

void SegmentDrawer::append_image(std::string& out, std::string_view name) const {
  out += "<image href=\"";
  append_xml_attribute(out, options_.note_host);
  out += '/';
  out += name;
  out += '.';
  append_xml_attribute(out, options_.note_asset_extension);
  out += '"';
}

void SegmentDrawer::collect_visits(Fraction low, Fraction high) {
  if (last_low_ && low < *last_low_) {
    sweep_next_ = 0;
    live_.clear();
  }
  last_low_ = low;
  while (sweep_next_ < by_reach_low_.size() && reach_low_[by_reach_low_[sweep_next_]] < high)
    live_.push_back(by_reach_low_[sweep_next_++]);
  // Later segments start higher still, so what ends below this one is done.
  std::erase_if(live_, [&](size_t position) { return reach_high_[position] < low; });
  ++stamp_;
  visited_.clear();
  for (size_t position : live_) {
    const size_t chain = position_chain_[position];
    if (chain == kNone || chain_visited(chain, low, high)) visited_.push_back(position);
  }
  std::sort(visited_.begin(), visited_.end());
}

bool SegmentDrawer::chain_visited(size_t chain, Fraction low, Fraction high) const {
  if (chain_stamp_[chain] == stamp_) return chain_verdict_[chain] != 0;
  bool below = false;
  bool visited = false;
  for (size_t k = 0; k < chains_[chain].count && !visited; ++k) {
    const Fraction bar = chain_bars_[chains_[chain].first + k];
    if (bar < low)
      below = true;
    else
      visited = bar < high || below;
  }
  chain_stamp_[chain] = stamp_;
  chain_verdict_[chain] = visited ? 1 : 0;
  return visited;
}

}  // namespace vorlia
