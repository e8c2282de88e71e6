/*
 * Draws the notes of one segment as SVG: slide bodies, note symbols, relay diamonds, flick arrows,
 * and ticks with their values. draw_notes has collect_visits gather the positions from a bar
 * before the segment to a bar after it into sweep_.visited. It then walks them once per kind of
 * part, with visitor types that act on only one of visit_parts' three callbacks. note_look and
 * arrow_look decide whether and how a note and its arrow appear, and the size tally uses them too.
 * body_pieces turns a slide body into curve pieces in buffers_.pieces, which draw_slide_body and
 * the relay pass read.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "drawing/element_writer.hpp"
#include "drawing/escape_xml.hpp"
#include "drawing/note_images.hpp"
#include "drawing/number_text.hpp"
#include "drawing/segment_drawer.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

bool hidden_tap(std::span<const Note> notes, int64_t tap) {
  // A missing tap counts as not hidden.
  return tap != kNoNote && is_hidden_code(notes[size_t(tap)].type);
}

// A critical note's symbol tells only whether it is a trace; the others' tell their kind too.
int symbol_kind(bool trace, bool critical, SymbolKind trace_kind, SymbolKind kind) {
  // Critical symbols ignore the two kinds passed in; only whether the note is a trace matters.
  if (critical) return code_of(trace ? SymbolKind::critical_trace : SymbolKind::critical);
  return code_of(trace ? trace_kind : kind);
}

double cubic(double t, double p0, double p1, double p2, double p3) noexcept {
  double u = 1.0 - t;
  // A cubic Bézier coordinate in Bernstein form. t = 0 gives p0, t = 1 gives p3, and t = 0.5 gives
  // (p0 + 3 p1 + 3 p2 + p3) / 8.
  return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

// Each kind of note part in a pass of its own, in the order they stack:
// slide bodies, note symbols, relay diamonds, flick arrows (the last note's
// first), ticks. Written straight to the document, no part of a segment is
// held twice.
void SegmentDrawer::draw_notes(std::string& out) {
  collect_visits(sweep_, index_, fraction_from_int(int64_t(segment_.start) - 1),
                 fraction_from_int(int64_t(segment_.end) + 1));
  // Each visitor forwards one kind of part and ignores the other two. visit_parts decides which
  // parts a note has, and the pass decides which kind is drawn.
  struct Bodies {
    SegmentDrawer& drawer;
    std::string& out;
    void body(int64_t index) { drawer.draw_slide_body(out, index); }
    void note(int64_t) {}
    void arrow(int64_t) {}
  };
  struct Symbols {
    SegmentDrawer& drawer;
    std::string& out;
    void body(int64_t) {}
    void note(int64_t index) { drawer.draw_note(out, index); }
    void arrow(int64_t) {}
  };
  struct Arrows {
    SegmentDrawer& drawer;
    std::string& out;
    void body(int64_t) {}
    void note(int64_t) {}
    void arrow(int64_t index) { drawer.draw_flick_arrow(out, index); }
  };
  const std::vector<uint32_t>& active = score_.active_notes;
  // draw_slide_body fills this during the body pass with the bodies that pass over relays.
  buffers_.relay_bodies.clear();
  for (size_t position : sweep_.visited) visit_parts(static_cast<int64_t>(active[position]), Bodies{*this, out});
  for (size_t position : sweep_.visited) visit_parts(static_cast<int64_t>(active[position]), Symbols{*this, out});
  // body_pieces rebuilds each of these bodies and, given the string, draws its diamonds. Running
  // after the symbol pass puts the diamonds over the symbols.
  for (int64_t body : buffers_.relay_bodies) body_pieces(body, &out);
  // Counts down from the last visited position to the first without wrapping below zero.
  for (size_t k = sweep_.visited.size(); k-- > 0;)
    visit_parts(static_cast<int64_t>(active[sweep_.visited[k]]), Arrows{*this, out});
  for (size_t position : sweep_.visited) draw_tick(out, position);
}

namespace {

// The tick value worked out over 128 bits with no reduction on the way,
// where each unreduced step fits in 64 bits, so that the reducing steps of
// the long way could not fail either; limit_rational gives the same for any
// multiple of its two parts. Nothing where the long way must decide.
std::optional<Fraction> quick_tick_value(Fraction bar, int64_t whole, const Fraction* following,
                                         Fraction bar_length) noexcept {
  using i128 = __int128;
  // The bounds are symmetric, so fits also rejects INT64_MIN.
  constexpr i128 kMax = std::numeric_limits<int64_t>::max();
  auto fits = [](i128 value) { return value >= -kMax && value <= kMax; };
  // The distance to the next bar line, unreduced over bar's denominator. Example: bar 13/4 with
  // whole 3 gives (4 * 4 - 13) / 4 = 3/4.
  i128 gap = (i128(whole) + 1) * bar.denominator - bar.numerator;
  i128 gap_denominator = bar.denominator;
  if (following != nullptr) {
    const i128 ahead = i128(following->numerator) * bar.denominator - i128(bar.numerator) * following->denominator;
    const i128 ahead_denominator = i128(following->denominator) * bar.denominator;
    if (!fits(ahead) || !fits(ahead_denominator)) return std::nullopt;
    // The next labelled note is used unless it is more than a bar ahead, or more than half a bar
    // ahead and in another bar. In those cases the gap stays the distance to the bar line.
    const bool too_far = ahead > ahead_denominator ||
                         (2 * ahead > ahead_denominator && fraction_floor(*following) != whole);
    if (!too_far) {
      gap = ahead;
      gap_denominator = ahead_denominator;
    }
  }
  if (!fits(gap) || !fits(i128(whole) + 1)) return std::nullopt;
  // Multiplies the gap by the bar length; the division by 4 happens in the call below. Gap 3/4
  // with length 4/1 gives 12 over 16.
  const i128 value = gap * bar_length.numerator;
  const i128 value_denominator = gap_denominator * bar_length.denominator;
  // Keeping the denominator at most kMax / 4 keeps its multiplication by 4 inside int64.
  if (!fits(value) || value_denominator > kMax / 4) return std::nullopt;
  // Limits the denominator to at most 100; 12/16 comes out as 3/4.
  auto limited = limit_rational(value, value_denominator * 4, 100);
  if (!limited) return std::nullopt;
  return *limited;
}

}  // namespace

Fraction SegmentDrawer::tick_value(size_t position) const {
  const std::vector<uint32_t>& active = score_.active_notes;
  const Fraction bar = notes_[active[position]].bar;
  const int64_t whole = fraction_floor(bar);
  // Only labelled ticks with a following labelled position measure to that note. Otherwise
  // following is set to bar and not used.
  const bool to_label = index_.tick_classes[position] == kTickLabelled && index_.next_labelled[position] != kNoPosition;
  const Fraction following = to_label ? notes_[active[index_.next_labelled[position]]].bar : bar;
  const Fraction bar_length = detail_of(state_at(bar)).bar_length.value_or(Fraction{4, 1});
  // The exact Fraction path below runs only when the quick path returns nothing, and it follows
  // the same rule.
  if (auto quick = quick_tick_value(bar, whole, to_label ? &following : nullptr, bar_length)) return *quick;

  Fraction gap = (fraction_from_int(whole) + Fraction{1, 1}) - bar;
  if (to_label) {
    const Fraction to_following = following - bar;
    const bool too_far = to_following > Fraction{1, 1} ||
                         (to_following > Fraction{1, 2} && fraction_floor(following) != whole);
    if (!too_far) gap = to_following;
  }
  auto limited = limit_denominator(gap * bar_length / Fraction{4, 1}, 100);
  // A failed limit is thrown as a FractionError.
  if (!limited) throw FractionError(limited.error());
  return *limited;
}

void SegmentDrawer::draw_tick(std::string& out, size_t position) {
  const double y = note_y(score_.active_notes[position]);
  // Short ticks are a bare line of short_tick_length left of the lanes, with no value.
  if (index_.tick_classes[position] == kTickShort) {
    append_line(out, margin_x_ - double(options_.short_tick_length), y, margin_x_, y, "tick-line");
    return;
  }
  // The tally has worked the value out already.
  const Fraction value = sizes_.position_sized[position] != 0 ? sizes_.tick_values[position] : tick_value(position);
  // A zero value draws neither line nor text. A labelled note at the same bar as the next labelled
  // one gives a gap of 0.
  if (value.numerator == 0) return;
  append_line(out, margin_x_ - double(options_.long_tick_length), y, margin_x_, y, "tick-line");
  ElementWriter label(out);
  label.start("text").integer_attribute("x", margin_x_ - 4.0).integer_attribute("y", y - 2.0);
  label.attribute("class", "tick-text").end_start();
  // A numerator of 1 is left out, so 1/4 shows as "/4" and 3/8 as "3/8".
  if (value.numerator != 1) label.whole(value.numerator);
  label.character('/').whole(value.denominator).close("text").flush();
}

SegmentDrawer::NoteLook SegmentDrawer::note_look(int64_t index) const {
  const Note& base = notes_[size_t(index)];
  // The early returns leave shown at the type's default; only the method's last step sets it.
  NoteLook look;
  look.critical = is_critical(base, score_);
  const bool critical = look.critical;
  if (base.kind == NoteKind::tap) {
    if (is_hidden_code(base.type)) return look;
    look.trace = is_trace(index, kNoNote, score_);
    look.kind = symbol_kind(look.trace, critical, SymbolKind::trace, SymbolKind::tap);
  } else if (base.kind == NoteKind::directional) {
    // A directional note's trace comes from the tap it links to.
    look.trace = is_trace(links(index).tap, kNoNote, score_);
    look.kind = symbol_kind(look.trace, critical, SymbolKind::trace_flick, SymbolKind::flick);
  } else {
    const NoteLinks& point = links(index);
    if (hidden_tap(notes_, point.tap)) return look;
    look.trace = is_trace(point.tap, point.directional, score_);
    // A slide end that links a directional note takes the flick symbol instead of the slide one.
    const bool flick_end = base.type == code_of(SlideType::end) && point.directional != kNoNote;
    look.kind = symbol_kind(look.trace, critical, SymbolKind::trace, flick_end ? SymbolKind::flick : SymbolKind::slide);
  }
  look.shown = true;
  return look;
}

std::string_view SegmentDrawer::trace_name(int64_t index, bool critical) const {
  // Critical takes precedence over kind. Directional notes get the flick image and all others the
  // long one.
  return critical                                              ? "notes_friction_among_crtcl"
         : notes_[size_t(index)].kind == NoteKind::directional ? "notes_friction_among_flick"
                                                               : "notes_friction_among_long";
}

void SegmentDrawer::draw_note(std::string& out, int64_t index) {
  const NoteLook look = note_look(index);
  if (!look.shown) return;
  const Note& base = notes_[size_t(index)];
  const double y = note_y(index);
  // The trace image is written first, so it lies under the symbol: a square of 0.75 lane widths
  // centred on the note.
  if (look.trace) {
    const double size = 0.75 * lane_width_;
    const double center = note_center(base);
    ElementWriter mark(out);
    start_image(mark, trace_name(index, look.critical));
    mark.integer_attribute("x", center - size / 2.0).integer_attribute("y", y - size / 2.0);
    mark.size_attribute("width", size).size_attribute("height", size).end_empty().flush();
  }
  const double height = lane_width_ * 112.0 / 64.0;
  ElementWriter symbol(out);
  symbol.start("use").open_attribute("href").text("#notes-").whole(look.kind).character('-').whole(base.width);
  // The symbol starts half a lane left of the note's first lane and is one lane wider than the
  // note. Lane 2, width 3, lane width 10 and margin 0 give x = -5 and width 40, against body edges
  // at 0 and 30.
  symbol.close_attribute().integer_attribute("x", (double(base.lane) - 2.5) * lane_width_ + margin_x_);
  symbol.integer_attribute("y", y - height / 2.0).size_attribute("width", (double(base.width) + 1.0) * lane_width_);
  symbol.size_attribute("height", height).end_empty().flush();
}

SegmentDrawer::ArrowLook SegmentDrawer::arrow_look(int64_t index) const {
  const Note& base = notes_[size_t(index)];
  ArrowLook look;
  uint8_t direction = base.type;
  if (base.kind == NoteKind::slide) {
    const NoteLinks& point = links(index);
    // A slide point shows an arrow only through a linked directional note, and not when its tap is
    // hidden; that note gives the direction.
    if (hidden_tap(notes_, point.tap) || point.directional == kNoNote) return look;
    direction = notes_[size_t(point.directional)].type;
  }
  if (is_down_code(direction)) return look;
  look.shown = true;
  look.critical = is_critical(base, score_);
  look.up_left = direction == code_of(DirectionType::up_left);
  look.up_right = direction == code_of(DirectionType::up_right);
  // Sizes above 6 share the size-6 image.
  look.size = std::min(base.width, 6);
  return look;
}

void SegmentDrawer::draw_flick_arrow(std::string& out, int64_t index) {
  const ArrowLook look = arrow_look(index);
  if (!look.shown) return;
  const Note& base = notes_[size_t(index)];
  const double arrow_size = options_.flick_arrow_size;
  // Both sides grow with the size to the power 0.75: the width from size + 0.5 and the height from
  // size + 3, each over 3.
  const double width = 1.5 * arrow_size * std::pow((double(look.size) + 0.5) / 3.0, 0.75);
  const double height = arrow_size * std::pow((double(look.size) + 3.0) / 3.0, 0.75);
  // Diagonal arrows shift a quarter of note_size toward their side.
  const double shift = look.up_left    ? -0.25 * double(options_.note_size)
                       : look.up_right ? 0.25 * double(options_.note_size)
                                       : 0.0;
  const double center = note_center(base);

  ElementWriter arrow(out);
  arrow.start("image").open_attribute("href");
  // The href is note_host, "/notes_flick_arrow", "_crtcl_" or "_", the size in two digits,
  // "_diagonal." or ".", then the extension.
  append_xml_attribute(arrow.direct(), options_.note_host);
  arrow.text("/notes_flick_arrow").text(look.critical ? "_crtcl_" : "_");
  append_two_digits(arrow.direct(), look.size);
  arrow.text(look.up_left || look.up_right ? "_diagonal." : ".");
  append_xml_attribute(arrow.direct(), options_.note_asset_extension);
  arrow.close_attribute().integer_attribute("x", center - width / 2.0 + shift);
  // The arrow's foot sits a quarter of note_size below the note's y, and the arrow rises height
  // above it.
  arrow.integer_attribute("y", note_y(index) + double(options_.note_size) / 4.0 - height);
  arrow.size_attribute("width", width).size_attribute("height", height);
  // The diagonal image points up-left; up-right mirrors it about its own centre.
  if (look.up_right) {
    arrow.open_attribute("transform-origin").integer(center + shift).text(" 0").close_attribute();
    arrow.attribute("transform", "scale(-1, 1)");
  }
  arrow.end_empty().flush();
}

bool SegmentDrawer::body_pieces(int64_t index, std::string* relays) {
  const Note& start = notes_[size_t(index)];
  // Guide bodies fill their lanes exactly; others spread by slide_inset on each side.
  const double inset = start.guide ? 0.0 : options_.slide_inset;
  auto left_edge = [&](const Note& point) { return margin_x_ + (double(point.lane) - 2.0) * lane_width_ - inset; };
  auto right_edge = [&](const Note& point) {
    return margin_x_ + (double(point.lane) - 2.0 + double(point.width)) * lane_width_ + inset;
  };
  // The pieces are overwritten on every call, so each caller must use them before the next
  // body_pieces call.
  buffers_.pieces.clear();
  bool any_relay = false;
  // walk_body calls back once per piece, from one drawn point to the next, with the relay points
  // passed between them.
  walk_body(index, [&](int64_t from, int64_t to, std::span<const int64_t> relay_points) {
    const Note& p = notes_[size_t(from)];
    const Note& q = notes_[size_t(to)];
    // A value of -1 means no easing, so both control points stay at their own ends.
    int32_t easing = -1;
    if (int32_t linked = links(from).directional; linked != kNoNote) {
      if (const Note& directional = notes_[size_t(linked)]; directional.kind == NoteKind::directional)
        easing = directional.type;
    }
    BodyPiece piece{};
    piece.left_from = left_edge(p);
    piece.right_from = right_edge(p);
    piece.y_from = note_y(from);
    piece.left_to = left_edge(q);
    piece.right_to = right_edge(q);
    piece.y_to = note_y(to);
    const double middle = (piece.y_from + piece.y_to) / 2.0;
    // A linked down direction moves the first control point to the piece's middle height;
    // down-left and down-right move the second one there instead.
    piece.control_from_y = easing == code_of(DirectionType::down) ? middle : piece.y_from;
    const bool ease_out = easing == code_of(DirectionType::down_left) || easing == code_of(DirectionType::down_right);
    piece.control_to_y = ease_out ? middle : piece.y_to;
    // Relays are drawn only when a string is given. The body pass gives none and only learns
    // whether any exist.
    if (relays != nullptr)
      for (int64_t relay : relay_points) draw_relay(*relays, relay, piece);
    any_relay = any_relay || !relay_points.empty();
    buffers_.pieces.push_back(piece);
  });
  return any_relay;
}

void SegmentDrawer::draw_slide_body(std::string& out, int64_t index) {
  // Bodies with relays are kept for the relay pass in draw_notes.
  if (body_pieces(index, nullptr)) buffers_.relay_bodies.push_back(index);
  if (buffers_.pieces.empty()) return;
  const Note& start = notes_[size_t(index)];

  ElementWriter path(out);
  auto point = [&](double x, double y) { path.integer(x).character(',').integer(y); };
  // The outline runs down the left edges piece by piece, across to the last right edge, back along
  // the right edges in reverse, then closes.
  path.start("path").open_attribute("d").character('M');
  point(buffers_.pieces.front().left_from, buffers_.pieces.front().y_from);
  for (const BodyPiece& piece : buffers_.pieces) {
    path.character('C');
    // Control points keep the x of their own end, so each edge bends only through y.
    point(piece.left_from, piece.control_from_y);
    path.character(',');
    point(piece.left_to, piece.control_to_y);
    path.character(',');
    point(piece.left_to, piece.y_to);
  }
  path.character('L');
  point(buffers_.pieces.back().right_to, buffers_.pieces.back().y_to);
  for (size_t k = buffers_.pieces.size(); k-- > 0;) {
    const BodyPiece& piece = buffers_.pieces[k];
    path.character('C');
    // On the way back, each piece's control points come in reverse order, so the right edge
    // follows the same curve as the left.
    point(piece.right_to, piece.control_to_y);
    path.character(',');
    point(piece.right_from, piece.control_from_y);
    path.character(',');
    point(piece.right_from, piece.y_from);
  }
  const bool critical = is_critical(start, score_);
  const std::string_view look = start.guide ? (critical ? "decoration-critical" : "decoration")
                                            : (critical ? "slide-critical" : "slide");
  path.character('z').close_attribute().attribute("class", look).end_empty().flush();
}

void SegmentDrawer::draw_relay(std::string& out, int64_t relay, const BodyPiece& piece) {
  const double y = note_y(relay);
  double low = 0.0;
  double high = 1.0;
  double t = 0.5;
  // Bisects t until the piece's y curve is within 0.1 of the relay's y, or until 100 halvings. In
  // both cases t is the latest midpoint.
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
  // The x curves use each end's x as its control point, as the path does, so the centre lies
  // between the drawn edges at t.
  const double center = (cubic(t, piece.left_from, piece.left_from, piece.left_to, piece.left_to) +
                         cubic(t, piece.right_from, piece.right_from, piece.right_to, piece.right_to)) /
                        2.0;
  ElementWriter diamond(out);
  start_image(diamond, is_critical(notes_[size_t(relay)], score_) ? "notes_long_among_crtcl" : "notes_long_among");
  // A lane-width square centred on that point at the relay's y.
  diamond.integer_attribute("x", center - lane_width_ / 2.0).integer_attribute("y", y - lane_width_ / 2.0);
  diamond.size_attribute("width", lane_width_).size_attribute("height", lane_width_).end_empty().flush();
}

}  // namespace vorlia
