#include <algorithm>
#include <cmath>

#include "drawing/element_writer.hpp"
#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "drawing/segment_drawer.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

bool hidden_tap(std::span<const Note> notes, int64_t tap) {
  if (tap == kNoNote) return false;
  int32_t type = notes[size_t(tap)].type;
  return type == 7 || type == 8;
}

double cubic(double t, double p0, double p1, double p2, double p3) noexcept {
  double u = 1.0 - t;
  return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

void SegmentDrawer::draw_notes() {
  collect_visits(fraction_from_int(int64_t(segment_.start) - 1), fraction_from_int(int64_t(segment_.end) + 1));
  for (size_t position : visited_) {
    const auto index = static_cast<int64_t>(score_.active_notes[position]);
    draw_tick(position);
    const Note& note = notes_[size_t(index)];
    if (note.kind == NoteKind::tap) {
      draw_note(index);
    } else if (note.kind == NoteKind::directional) {
      draw_flick_arrow(index);
      draw_note(index);
    } else {
      const NoteLinks& point = links(index);
      if (note.guide) {
        if (note.type == 1) draw_slide_body(index);
        if (point.tap != kNoNote) draw_note(point.tap);
        if (point.directional != kNoNote) draw_flick_arrow(index);
      } else if (note.type == 1) {
        draw_slide_body(index);
        draw_note(index);
      } else if (note.type == 2) {
        if (point.directional != kNoNote) draw_flick_arrow(index);
        draw_note(index);
      }
    }
  }
}

void SegmentDrawer::draw_tick(size_t position) {
  const std::vector<uint32_t>& active = score_.active_notes;
  const Fraction bar = notes_[active[position]].bar;
  const double y = y_of(bar);
  const TickClass tick = tick_classes_[position];
  if (tick == kTickShort) {
    append_line(ticks_, margin_x_ - double(options_.short_tick_length), y, margin_x_, y, "tick-line");
    return;
  }
  const int64_t whole = fraction_floor(bar);
  Fraction gap = fraction_from_int(whole + 1) - bar;
  if (tick == kTickLabelled && next_labelled_[position] != kNone) {
    const Fraction following = notes_[active[next_labelled_[position]]].bar;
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
  append_line(ticks_, margin_x_ - double(options_.long_tick_length), y, margin_x_, y, "tick-line");
  ElementWriter label(ticks_);
  label.text("<text x=\"").integer(margin_x_ - 4.0).text("\" y=\"").integer(y - 2.0).text("\" class=\"tick-text\">");
  if (value.numerator != 1) label.whole(value.numerator);
  label.character('/').whole(value.denominator).text("</text>").flush();
}

void SegmentDrawer::draw_note(int64_t index) {
  const Note& base = notes_[size_t(index)];
  bool trace = false;
  int kind = 0;
  const bool critical = is_critical(base, score_);
  if (base.kind == NoteKind::tap) {
    if (base.type == 7 || base.type == 8) return;
    trace = is_trace(index, kNoNote, score_);
    kind = trace ? (critical ? 5 : 4) : (critical ? 0 : 2);
  } else if (base.kind == NoteKind::directional) {
    trace = is_trace(links(index).tap, kNoNote, score_);
    kind = trace ? (critical ? 5 : 6) : (critical ? 0 : 3);
  } else {
    const NoteLinks& point = links(index);
    if (hidden_tap(notes_, point.tap)) return;
    trace = is_trace(point.tap, point.directional, score_);
    const bool flick_end = base.type == 2 && point.directional != kNoNote;
    kind = trace ? (critical ? 5 : 4) : (critical ? 0 : (flick_end ? 3 : 1));
  }
  const double y = y_of(base.bar);
  if (trace) {
    const double size = 0.75 * lane_width_;
    const double center = note_center(base);
    append_image(symbols_, critical                                       ? "notes_friction_among_crtcl"
                           : base.kind == NoteKind::directional ? "notes_friction_among_flick"
                                                                         : "notes_friction_among_long");
    ElementWriter mark(symbols_);
    mark.text(" x=\"").integer(center - size / 2.0).text("\" y=\"").integer(y - size / 2.0);
    mark.text("\" width=\"").size(size).text("\" height=\"").size(size).text("\"/>").flush();
  }
  const double height = lane_width_ * 112.0 / 64.0;
  ElementWriter symbol(symbols_);
  symbol.text("<use href=\"#notes-").whole(kind).character('-').whole(base.width);
  symbol.text("\" x=\"").integer((double(base.lane) - 2.5) * lane_width_ + margin_x_);
  symbol.text("\" y=\"").integer(y - height / 2.0);
  symbol.text("\" width=\"").size((double(base.width) + 1.0) * lane_width_);
  symbol.text("\" height=\"").size(height).text("\"/>").flush();
}

void SegmentDrawer::draw_flick_arrow(int64_t index) {
  const Note& base = notes_[size_t(index)];
  int32_t direction = base.type;
  if (base.kind == NoteKind::slide) {
    const NoteLinks& point = links(index);
    if (hidden_tap(notes_, point.tap) || point.directional == kNoNote) return;
    direction = notes_[size_t(point.directional)].type;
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
  if (is_critical(base, score_)) arrows_ += "_crtcl";
  arrows_ += '_';
  append_two_digits(arrows_, size);
  if (up_left || up_right) arrows_ += "_diagonal";
  arrows_ += '.';
  append_xml_attribute(arrows_, options_.note_asset_extension);
  ElementWriter arrow(arrows_);
  arrow.text("\" x=\"").integer(center - width / 2.0 + shift);
  arrow.text("\" y=\"").integer(y_of(base.bar) + double(options_.note_size) / 4.0 - height);
  arrow.text("\" width=\"").size(width).text("\" height=\"").size(height).character('"');
  // The diagonal image points up-left; up-right mirrors it about its own centre.
  if (up_right) arrow.text(" transform-origin=\"").integer(center + shift).text(" 0\" transform=\"scale(-1, 1)\"");
  arrow.text("/>").flush();
}

void SegmentDrawer::draw_slide_body(int64_t index) {
  const Note& start = notes_[size_t(index)];
  const double inset = start.guide ? 0.0 : options_.slide_inset;
  auto left_edge = [&](const Note& point) {
    return margin_x_ + (double(point.lane) - 2.0) * lane_width_ - inset;
  };
  auto right_edge = [&](const Note& point) {
    return margin_x_ + (double(point.lane) - 2.0 + double(point.width)) * lane_width_ + inset;
  };
  pieces_.clear();
  walk_body(index, [&](int64_t from, int64_t to, std::span<const int64_t> relays) {
    const Note& p = notes_[size_t(from)];
    const Note& q = notes_[size_t(to)];
    int32_t easing = -1;
    if (int32_t linked = links(from).directional; linked != kNoNote) {
      if (const Note& directional = notes_[size_t(linked)]; directional.kind == NoteKind::directional)
        easing = directional.type;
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

  ElementWriter path(slides_);
  auto point = [&](double x, double y) { path.integer(x).character(',').integer(y); };
  path.text("<path d=\"M");
  point(pieces_.front().left_from, pieces_.front().y_from);
  for (const BodyPiece& piece : pieces_) {
    path.character('C');
    point(piece.left_from, piece.control_from_y);
    path.character(',');
    point(piece.left_to, piece.control_to_y);
    path.character(',');
    point(piece.left_to, piece.y_to);
  }
  path.character('L');
  point(pieces_.back().right_to, pieces_.back().y_to);
  for (size_t k = pieces_.size(); k-- > 0;) {
    const BodyPiece& piece = pieces_[k];
    path.character('C');
    point(piece.right_to, piece.control_to_y);
    path.character(',');
    point(piece.right_from, piece.control_from_y);
    path.character(',');
    point(piece.right_from, piece.y_from);
  }
  const bool critical = is_critical(start, score_);
  path.text(start.guide ? (critical ? "z\" class=\"decoration-critical\"/>" : "z\" class=\"decoration\"/>")
                        : (critical ? "z\" class=\"slide-critical\"/>" : "z\" class=\"slide\"/>"));
  path.flush();
}

void SegmentDrawer::draw_relay(int64_t relay, const BodyPiece& piece) {
  const double y = y_of(notes_[size_t(relay)].bar);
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
  append_image(relays_, is_critical(notes_[size_t(relay)], score_) ? "notes_long_among_crtcl" : "notes_long_among");
  ElementWriter diamond(relays_);
  diamond.text(" x=\"").integer(center - lane_width_ / 2.0).text("\" y=\"").integer(y - lane_width_ / 2.0);
  diamond.text("\" width=\"").size(lane_width_).text("\" height=\"").size(lane_width_).text("\"/>").flush();
}

}  // namespace vorlia
