#include "drawing/segment_drawer.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "score/timeline.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

bool link_ok(int64_t link, size_t count) noexcept { return link == kNoNote || (link >= 0 && uint64_t(link) < count); }

bool hidden_tap(std::span<const Note> notes, int64_t tap) {
  if (tap == kNoNote) return false;
  int32_t type = note_base(notes[tap]).type;
  return type == 7 || type == 8;
}

// Slide points that a body runs through without stopping.
bool passed_over(const Slide& point) noexcept {
  return point.type == 0 || (point.type == 3 && point.directional == kNoNote && point.tap != kNoNote);
}

double cubic(double t, double p0, double p1, double p2, double p3) noexcept {
  double u = 1.0 - t;
  return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

std::expected<void, DrawError> check_note_links(const Score& score) {
  const size_t count = score.notes.size();
  for (const Note& note : score.notes) {
    bool ok = true;
    if (const auto* directional = std::get_if<Directional>(&note)) ok = link_ok(directional->tap, count);
    if (const auto* slide = std::get_if<Slide>(&note))
      ok = link_ok(slide->tap, count) && link_ok(slide->directional, count) && link_ok(slide->next, count) &&
           link_ok(slide->head, count);
    if (!ok) return std::unexpected(DrawError{DrawFault::broken_score, "broken score: a note link lies outside the notes"});
  }
  for (uint64_t index : score.active_notes)
    if (index >= count)
      return std::unexpected(DrawError{DrawFault::broken_score, "broken score: an active note index lies outside the notes"});
  return {};
}

SegmentDrawer::SegmentDrawer(Score& score, const Lyric* lyric, const DrawingOptions& options,
                             std::span<const OverlayMark> marks)
    : score_(score),
      notes_(score.notes),
      timeline_(build_timeline(score)),
      lyric_(lyric),
      options_(options),
      marks_(marks),
      lane_width_(options.lane_width),
      margin_x_(options.margin_x),
      lanes_width_(vorlia::lanes_width(options)),
      segment_width_(segment_width(options)) {
  index_notes();
  if (lyric_ != nullptr) {
    lyric_order_.resize(lyric_->words.size());
    std::iota(lyric_order_.begin(), lyric_order_.end(), size_t{0});
    std::stable_sort(lyric_order_.begin(), lyric_order_.end(),
                     [&](size_t a, size_t b) { return lyric_->words[a].bar < lyric_->words[b].bar; });
  }
}

void SegmentDrawer::index_notes() {
  const std::vector<uint64_t>& active = score_.active_notes;
  const size_t count = active.size();
  tick_classes_.resize(count);
  next_labelled_.resize(count);
  position_chain_.assign(count, kNone);
  reach_low_.resize(count);
  reach_high_.resize(count);
  chain_of_head_.assign(notes_.size(), kNone);
  for (size_t position = 0; position < count; ++position) {
    const Note& note = notes_[active[position]];
    tick_classes_[position] = tick_class(note, notes_);
    reach_low_[position] = reach_high_[position] = note_base(note).bar;
    const auto* slide = std::get_if<Slide>(&note);
    if (slide == nullptr) continue;
    int64_t head = static_cast<int64_t>(active[position]);
    if (slide->head != kNoNote && std::holds_alternative<Slide>(notes_[slide->head])) head = slide->head;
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
    const bool same_bar_follows = position + 1 < count && note_base(notes_[active[position + 1]]).bar ==
                                                              note_base(notes_[active[position]]).bar;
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
  const Fraction head_bar = note_base(notes_[head]).bar;
  Chain chain{chain_bars_.size(), 1, head_bar, head_bar};
  chain_bars_.push_back(head_bar);
  walk_body(head, [&](int64_t, int64_t to, std::span<const int64_t>) {
    const Fraction bar = note_base(notes_[to]).bar;
    chain_bars_.push_back(bar);
    ++chain.count;
    chain.low = std::min(chain.low, bar);
    chain.high = std::max(chain.high, bar);
  });
  chain_of_head_[head] = chains_.size();
  chains_.push_back(chain);
  return chains_.size() - 1;
}

template <class OnPiece>
void SegmentDrawer::walk_body(int64_t start, OnPiece&& on_piece) {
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

std::expected<void, DrawError> SegmentDrawer::draw(Segment segment, std::string& out) {
  segment_ = segment;
  end_seconds_ = seconds(fraction_from_int(segment.end));
  segment_height_ = segment_height(score_, options_, segment);
  slides_.clear();
  symbols_.clear();
  relays_.clear();
  arrows_.clear();
  arrow_starts_.clear();
  ticks_.clear();
  speed_.clear();

  draw_notes();
  draw_grid(out);
  out += slides_;
  out += symbols_;
  out += relays_;
  size_t end = arrows_.size();
  for (size_t k = arrow_starts_.size(); k-- > 0;) {
    out.append(arrows_, arrow_starts_[k], end - arrow_starts_[k]);
    end = arrow_starts_[k];
  }
  out += ticks_;
  out += speed_;
  if (out.size() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  return {};
}

const Event& SegmentDrawer::state_at(Fraction bar) const { return state_in_force(timeline_, bar); }

double SegmentDrawer::seconds(Fraction bar) const { return time_seconds(score_, bar); }

double SegmentDrawer::y_of(Fraction bar) const {
  return (end_seconds_ - seconds(bar)) * options_.time_height + double(options_.margin_y);
}

double SegmentDrawer::note_center(const NoteBase& note) const {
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

// Notes and slides ----------------------------------------------------------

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

void SegmentDrawer::draw_notes() {
  collect_visits(fraction_from_int(int64_t(segment_.start) - 1), fraction_from_int(int64_t(segment_.end) + 1));
  for (size_t position : visited_) {
    const auto index = static_cast<int64_t>(score_.active_notes[position]);
    draw_tick(position);
    const Note& note = notes_[index];
    if (std::holds_alternative<Tap>(note)) {
      draw_note(index);
    } else if (std::holds_alternative<Directional>(note)) {
      draw_flick_arrow(index);
      draw_note(index);
    } else {
      const Slide& point = std::get<Slide>(note);
      if (point.guide) {
        if (point.type == 1) draw_slide_body(index);
        if (point.tap != kNoNote) draw_note(point.tap);
        if (point.directional != kNoNote) draw_flick_arrow(index);
      } else if (point.type == 1) {
        draw_slide_body(index);
        draw_note(index);
      } else if (point.type == 2) {
        if (point.directional != kNoNote) draw_flick_arrow(index);
        draw_note(index);
      }
    }
  }
}

void SegmentDrawer::draw_tick(size_t position) {
  const std::vector<uint64_t>& active = score_.active_notes;
  const Fraction bar = note_base(notes_[active[position]]).bar;
  const double y = y_of(bar);
  const TickClass tick = tick_classes_[position];
  if (tick == kTickShort) {
    ticks_ += "<line x1=\"";
    append_integer_text(ticks_, margin_x_ - double(options_.short_tick_length));
    ticks_ += "\" y1=\"";
    append_integer_text(ticks_, y);
    ticks_ += "\" x2=\"";
    append_integer_text(ticks_, margin_x_);
    ticks_ += "\" y2=\"";
    append_integer_text(ticks_, y);
    ticks_ += "\" class=\"tick-line\"/>";
    return;
  }
  const int64_t whole = fraction_floor(bar);
  Fraction gap = fraction_from_int(whole + 1) - bar;
  if (tick == kTickLabelled && next_labelled_[position] != kNone) {
    const Fraction following = note_base(notes_[active[next_labelled_[position]]]).bar;
    const Fraction to_following = following - bar;
    const bool too_far = to_following > Fraction{1, 1} ||
                         (to_following > Fraction{1, 2} && fraction_floor(following) != whole);
    if (!too_far) gap = to_following;
  }
  const Fraction bar_length = state_at(bar).bar_length.value_or(Fraction{4, 1});
  auto limited = limit_denominator(gap * bar_length / Fraction{4, 1}, 100);
  if (!limited) throw FractionError(limited.error());
  const Fraction value = *limited;
  if (value.numerator == 0) return;
  ticks_ += "<line x1=\"";
  append_integer_text(ticks_, margin_x_ - double(options_.long_tick_length));
  ticks_ += "\" y1=\"";
  append_integer_text(ticks_, y);
  ticks_ += "\" x2=\"";
  append_integer_text(ticks_, margin_x_);
  ticks_ += "\" y2=\"";
  append_integer_text(ticks_, y);
  ticks_ += "\" class=\"tick-line\"/><text x=\"";
  append_integer_text(ticks_, margin_x_ - 4.0);
  ticks_ += "\" y=\"";
  append_integer_text(ticks_, y - 2.0);
  ticks_ += "\" class=\"tick-text\">";
  if (value.numerator != 1) append_int(ticks_, value.numerator);
  ticks_ += '/';
  append_int(ticks_, value.denominator);
  ticks_ += "</text>";
}

void SegmentDrawer::draw_note(int64_t index) {
  const Note& note = notes_[index];
  const NoteBase& base = note_base(note);
  bool trace = false;
  int kind = 0;
  const bool critical = is_critical(note, notes_);
  if (std::holds_alternative<Tap>(note)) {
    if (base.type == 7 || base.type == 8) return;
    trace = is_trace(index, kNoNote, notes_);
    kind = trace ? (critical ? 5 : 4) : (critical ? 0 : 2);
  } else if (const auto* directional = std::get_if<Directional>(&note)) {
    trace = is_trace(directional->tap, kNoNote, notes_);
    kind = trace ? (critical ? 5 : 6) : (critical ? 0 : 3);
  } else {
    const Slide& point = std::get<Slide>(note);
    if (hidden_tap(notes_, point.tap)) return;
    trace = is_trace(point.tap, point.directional, notes_);
    const bool flick_end = point.type == 2 && point.directional != kNoNote;
    kind = trace ? (critical ? 5 : 4) : (critical ? 0 : (flick_end ? 3 : 1));
  }
  const double y = y_of(base.bar);
  if (trace) {
    const double size = 0.75 * lane_width_;
    const double center = note_center(base);
    append_image(symbols_, critical                                       ? "notes_friction_among_crtcl"
                         : std::holds_alternative<Directional>(note) ? "notes_friction_among_flick"
                                                                       : "notes_friction_among_long");
    symbols_ += " x=\"";
    append_integer_text(symbols_, center - size / 2.0);
    symbols_ += "\" y=\"";
    append_integer_text(symbols_, y - size / 2.0);
    symbols_ += "\" width=\"";
    append_size_text(symbols_, size);
    symbols_ += "\" height=\"";
    append_size_text(symbols_, size);
    symbols_ += "\"/>";
  }
  const double height = lane_width_ * 112.0 / 64.0;
  symbols_ += "<use href=\"#notes-";
  append_int(symbols_, kind);
  symbols_ += '-';
  append_int(symbols_, base.width);
  symbols_ += "\" x=\"";
  append_integer_text(symbols_, (double(base.lane) - 2.5) * lane_width_ + margin_x_);
  symbols_ += "\" y=\"";
  append_integer_text(symbols_, y - height / 2.0);
  symbols_ += "\" width=\"";
  append_size_text(symbols_, (double(base.width) + 1.0) * lane_width_);
  symbols_ += "\" height=\"";
  append_size_text(symbols_, height);
  symbols_ += "\"/>";
}

void SegmentDrawer::draw_flick_arrow(int64_t index) {
  const Note& note = notes_[index];
  const NoteBase& base = note_base(note);
  int32_t direction = base.type;
  if (const auto* point = std::get_if<Slide>(&note)) {
    if (hidden_tap(notes_, point->tap) || point->directional == kNoNote) return;
    direction = note_base(notes_[point->directional]).type;
  }
  if (direction == 2 || direction == 5 || direction == 6) return;
  const bool up_left = direction == 3;
  const bool up_right = direction == 4;
  const int32_t size = std::min(base.width, 6);
  const double arrow_size = options_.flick_arrow_size;
  const double width = 1.5 * arrow_size * std::pow((double(size) + 0.5) / 3.0, 0.75);
  const double height = arrow_size * std::pow((double(size) + 3.0) / 3.0, 0.75);
  const double shift = up_left ? -0.25 * double(options_.note_size) : up_right ? 0.25 * double(options_.note_size) : 0.0;
  const double center = note_center(base);

  arrow_starts_.push_back(arrows_.size());
  arrows_ += "<image href=\"";
  append_xml_attribute(arrows_, options_.note_host);
  arrows_ += "/notes_flick_arrow";
  if (is_critical(note, notes_)) arrows_ += "_crtcl";
  arrows_ += '_';
  append_two_digits(arrows_, size);
  if (up_left || up_right) arrows_ += "_diagonal";
  arrows_ += '.';
  append_xml_attribute(arrows_, options_.note_asset_extension);
  arrows_ += "\" x=\"";
  append_integer_text(arrows_, center - width / 2.0 + shift);
  arrows_ += "\" y=\"";
  append_integer_text(arrows_, y_of(base.bar) + double(options_.note_size) / 4.0 - height);
  arrows_ += "\" width=\"";
  append_size_text(arrows_, width);
  arrows_ += "\" height=\"";
  append_size_text(arrows_, height);
  arrows_ += '"';
  if (up_right) {
    // The diagonal image points up-left; mirror it about its own centre.
    arrows_ += " transform-origin=\"";
    append_integer_text(arrows_, center + shift);
    arrows_ += " 0\" transform=\"scale(-1, 1)\"";
  }
  arrows_ += "/>";
}

void SegmentDrawer::draw_slide_body(int64_t index) {
  const Slide& start = std::get<Slide>(notes_[index]);
  const double inset = start.guide ? 0.0 : options_.slide_inset;
  auto left_edge = [&](const NoteBase& point) {
    return margin_x_ + (double(point.lane) - 2.0) * lane_width_ - inset;
  };
  auto right_edge = [&](const NoteBase& point) {
    return margin_x_ + (double(point.lane) - 2.0 + double(point.width)) * lane_width_ + inset;
  };
  pieces_.clear();
  walk_body(index, [&](int64_t from, int64_t to, std::span<const int64_t> relays) {
    const Slide& p = std::get<Slide>(notes_[from]);
    const NoteBase& q = note_base(notes_[to]);
    int32_t easing = -1;
    if (p.directional != kNoNote) {
      if (const auto* directional = std::get_if<Directional>(&notes_[p.directional])) easing = directional->type;
    }
    BodyPiece piece{};
    piece.left_from = left_edge(p);
    piece.right_from = right_edge(p);
    piece.y_from = y_of(p.bar);
    piece.left_to = left_edge(q);
    piece.right_to = right_edge(q);
    piece.y_to = y_of(q.bar);
    const double middle = (piece.y_from + piece.y_to) / 2.0;
    piece.control_from_y = easing == 2 ? middle : piece.y_from;
    piece.control_to_y = (easing == 5 || easing == 6) ? middle : piece.y_to;
    for (int64_t relay : relays) draw_relay(relay, piece);
    pieces_.push_back(piece);
  });
  if (pieces_.empty()) return;

  auto point = [&](double x, double y) {
    append_integer_text(slides_, x);
    slides_ += ',';
    append_integer_text(slides_, y);
  };
  slides_ += "<path d=\"M";
  point(pieces_.front().left_from, pieces_.front().y_from);
  for (const BodyPiece& piece : pieces_) {
    slides_ += 'C';
    point(piece.left_from, piece.control_from_y);
    slides_ += ',';
    point(piece.left_to, piece.control_to_y);
    slides_ += ',';
    point(piece.left_to, piece.y_to);
  }
  slides_ += 'L';
  point(pieces_.back().right_to, pieces_.back().y_to);
  for (size_t k = pieces_.size(); k-- > 0;) {
    const BodyPiece& piece = pieces_[k];
    slides_ += 'C';
    point(piece.right_to, piece.control_to_y);
    slides_ += ',';
    point(piece.right_from, piece.control_from_y);
    slides_ += ',';
    point(piece.right_from, piece.y_from);
  }
  const bool critical = is_critical(notes_[index], notes_);
  slides_ += start.guide ? (critical ? "z\" class=\"decoration-critical\"/>" : "z\" class=\"decoration\"/>")
                         : (critical ? "z\" class=\"slide-critical\"/>" : "z\" class=\"slide\"/>");
}

void SegmentDrawer::draw_relay(int64_t relay, const BodyPiece& piece) {
  const double y = y_of(note_base(notes_[relay]).bar);
  double low = 0.0;
  double high = 1.0;
  double t = 0.5;
  for (int evaluated = 0;; ++evaluated) {
    t = (low + high) / 2.0;
    if (evaluated == 100) break;
    const double curve_y = cubic(t, piece.y_from, piece.control_from_y, piece.control_to_y, piece.y_to);
    if (std::fabs(curve_y - y) <= 0.1) break;
    // y grows downward: a curve point below the relay means it lies further on.
    if (curve_y > y)
      low = t;
    else
      high = t;
  }
  const double center = (cubic(t, piece.left_from, piece.left_from, piece.left_to, piece.left_to) +
                         cubic(t, piece.right_from, piece.right_from, piece.right_to, piece.right_to)) /
                        2.0;
  append_image(relays_, is_critical(notes_[relay], notes_) ? "notes_long_among_crtcl" : "notes_long_among");
  relays_ += " x=\"";
  append_integer_text(relays_, center - lane_width_ / 2.0);
  relays_ += "\" y=\"";
  append_integer_text(relays_, y - lane_width_ / 2.0);
  relays_ += "\" width=\"";
  append_size_text(relays_, lane_width_);
  relays_ += "\" height=\"";
  append_size_text(relays_, lane_width_);
  relays_ += "\"/>";
}

}  // namespace vorlia
