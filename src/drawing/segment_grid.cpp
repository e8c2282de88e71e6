/*
 * Writes the SVG grid of one segment of the score into a string: background and lane rectangles,
 * overlay marks, lane lines, bar and beat lines, then event flags, event labels and lyric words,
 * each later element drawn over the earlier ones. plan_events must run before draw_events,
 * draw_label or draw_speed, because it fills buffers_.entries with every score event and each bar
 * of the segment, and buffers_.runs with the entry ranges that share one label. mark_shown and
 * label_shown decide which marks and labels reach the output, using a small margin around the
 * segment. Lines go through append_line, which writes into the string's spare room.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "drawing/element_writer.hpp"
#include "drawing/number_text.hpp"
#include "drawing/segment_drawer.hpp"
#include "score/timeline.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

// Whether a - b, as a double, is at most 1/16. Below 2^53 both parts of the
// difference are exact doubles and their quotient is correctly rounded, and
// a quotient other than 1/16 lies more than half an ulp from it: the exact
// comparison decides, with no reduction.
bool within_sixteenth(Fraction a, Fraction b) noexcept {
  constexpr __int128 kExact = __int128(1) << 53;
  // The difference a - b over the product of the denominators, unreduced, with each 64-bit product
  // fitting in 128 bits. Example: a = 17/16 and b = 1/1 give 17 - 16 = 1 over 16.
  const __int128 numerator = __int128(a.numerator) * b.denominator - __int128(b.numerator) * a.denominator;
  const __int128 denominator = __int128(a.denominator) * b.denominator;
  // a is at or before b, so the gap is not positive and counts as within.
  if (numerator <= 0) return true;
  // 16 * numerator stays below 2^57, so it cannot overflow. The example above gives 16 <= 16,
  // which is true: exactly a sixteenth counts as within.
  if (numerator < kExact && denominator < kExact) return 16 * numerator <= denominator;
  // Larger parts are reduced first when reduce_fraction succeeds, and the reduced fraction's
  // double decides.
  if (auto reduced = reduce_fraction(numerator, denominator)) return fraction_to_double(*reduced) <= 0.0625;
  // When no reduced fraction comes back, both parts are rounded to doubles and divided.
  return double(numerator) / double(denominator) <= 0.0625;
}

}  // namespace

int32_t beat_count(Fraction bar_length) noexcept {
  const double beats = std::ceil(fraction_to_double(bar_length));
  if (std::isnan(beats)) return 0;
  if (beats >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (beats <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(beats);
}

// Lines are the most numerous elements: each is written straight into the
// output's spare room, without the writer's room checks between its parts
// or a copy from the stack.
void append_line(std::string& out, double x1, double y1, double x2, double y2, std::string_view class_name) {
  // The cap keeps the fixed room reserved below from being exceeded. A longer name throws before
  // anything is written.
  constexpr size_t kMaxClass = 32;
  if (class_name.size() > kMaxClass) [[unlikely]]
    throw std::length_error("line class name too long");
  // The tags, four numbers and the class.
  constexpr size_t kMaxLine = 40 + 4 * kDecimalRoom + kMaxClass;
  const size_t start = out.size();
  // Grows the string by the worst case. The 40 bytes are the six literal pieces (10 + 6 + 6 + 6 +
  // 9 + 3), and each number must fit in kDecimalRoom for the room to suffice.
  out.resize_and_overwrite(start + kMaxLine, [&](char* text, size_t) {
    char* at = text + start;
    // Copies a piece and advances the write position with no bounds check; the room was reserved
    // above.
    auto put = [&](std::string_view piece) {
      std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
    };
    put("<line x1=\"");
    // Each coordinate passes through round_even, then write_decimal, which returns the position
    // after its digits.
    at = write_decimal(at, round_even(x1));
    put("\" y1=\"");
    at = write_decimal(at, round_even(y1));
    put("\" x2=\"");
    at = write_decimal(at, round_even(x2));
    put("\" y2=\"");
    at = write_decimal(at, round_even(y2));
    put("\" class=\"");
    put(class_name);
    put("\"/>");
    // The old text plus this line's bytes; resize_and_overwrite cuts the string to this length.
    return size_t(at - text);
  });
}

namespace {

// A <text> turned a quarter left about the pivot, up to its content.
void open_rotated_text(ElementWriter& text, double x, double y, double pivot_x, double pivot_y,
                       std::string_view class_name, bool escape_class) {
  // The element is left open after end_start, so callers write the content and close "text"
  // themselves. The rotation is -90 degrees about the pivot, which may differ from the text's
  // anchor.
  text.start("text").integer_attribute("x", x).integer_attribute("y", y);
  text.open_attribute("transform").text("rotate(-90, ").integer(pivot_x).text(", ").integer(pivot_y);
  text.character(')').close_attribute();
  // draw_marks asks for its class names to be escaped; the fixed names passed by other callers are
  // written as they are.
  if (escape_class)
    text.escaped_attribute("class", class_name);
  else
    text.attribute("class", class_name);
  text.end_start();
}

}  // namespace

void SegmentDrawer::draw_grid(std::string& out) {
  {
    // This writer lives only in this block, so it is gone before draw_marks and append_line add to
    // the same string.
    ElementWriter rects(out);
    // The background spans the whole segment width from the origin. The lane rectangle starts at
    // the margin and covers only the lanes.
    rects.start("rect").attribute("x", "0").attribute("y", "0").size_attribute("width", segment_width_);
    rects.size_attribute("height", geometry_->height()).attribute("class", "background").end_empty();
    rects.start("rect").whole_attribute("x", options_.margin_x).attribute("y", "0");
    rects.size_attribute("width", lanes_width_).size_attribute("height", geometry_->height());
    rects.attribute("class", "lane").end_empty();
  }

  draw_marks(out);

  // The bound is inclusive, because lane_count lanes need lane_count + 1 dividers. With 12 lanes
  // there are 13 lines, at margin_x_ + k * lane_width_ for k = 0..12.
  for (int64_t lane = 0; lane <= options_.lane_count; ++lane) {
    const double x = margin_x_ + double(lane) * lane_width_;
    append_line(out, x, 0.0, x, geometry_->height(), "lane-line");
  }

  const double right = margin_x_ + lanes_width_;
  // Both the segment's first and last bars get a bar line.
  for (int64_t bar = segment_.start; bar <= int64_t(segment_.end); ++bar) {
    const Fraction whole = fraction_from_int(bar);
    const double y = y_of(whole);
    append_line(out, margin_x_, y, right, y, "bar-line");
    // Uses the bar length in force at the bar's start; without one, a bar counts as 4.
    const Fraction bar_length = detail_of(state_at(whole)).bar_length.value_or(Fraction{4, 1});
    const int32_t beats = beat_count(bar_length);
    for (int32_t beat = 1; beat < beats; ++beat) {
      // Beat k sits k / bar_length of the way through the bar. A length of 4 puts beats at +1/4,
      // +2/4 and +3/4; a length of 7/2 puts them at +2/7, +4/7 and +6/7.
      const double beat_y = y_of(whole + fraction_from_int(beat) / bar_length);
      append_line(out, margin_x_, beat_y, right, beat_y, "beat-line");
    }
  }

  // Fills the entries and runs that the next two steps read.
  plan_events(segment_);
  draw_events(out);
  // One label per run; draw_label skips the runs that label_shown rejects.
  for (const auto& run : buffers_.runs) draw_label(out, run);
  draw_lyrics(out);
}

// Both kinds of mark are clipped to a window reaching a fifth of a bar past each end. For segment
// 4 to 7, a range shows if its part inside 19/5 to 36/5 is non-empty. A text mark shows for 19/5
// <= at < 69/10.
bool SegmentDrawer::mark_shown(const OverlayMark& mark, Segment segment) const {
  const Fraction low = fraction_from_int(segment.start) - Fraction{1, 5};
  if (const auto* range = std::get_if<RangeMark>(&mark)) {
    const Fraction high = fraction_from_int(segment.end) + Fraction{1, 5};
    const Fraction from = range->from > low ? range->from : low;
    const Fraction to = range->to < high ? range->to : high;
    // A range that is empty or reversed after clipping is not shown.
    return to > from;
  }
  const TextMark& text = std::get<TextMark>(mark);
  return !(text.at < low) && text.at < fraction_from_int(segment.end) - Fraction{1, 10};
}

void SegmentDrawer::draw_marks(std::string& out) {
  // The same window as mark_shown, used here to clip each range before drawing it.
  const Fraction low = fraction_from_int(segment_.start) - Fraction{1, 5};
  const Fraction high = fraction_from_int(segment_.end) + Fraction{1, 5};
  for (const OverlayMark& mark : marks_) {
    if (!mark_shown(mark, segment_)) continue;
    if (const auto* range = std::get_if<RangeMark>(&mark)) {
      const Fraction from = range->from > low ? range->from : low;
      const Fraction to = range->to < high ? range->to : high;
      // The top edge is at the clipped end; the height, taken from the seconds between the clipped
      // ends times time_height, runs down from it.
      const double y = y_of(to);
      const double height = (seconds(to) - seconds(from)) * options_.time_height;
      ElementWriter rect(out);
      rect.start("rect").whole_attribute("x", options_.margin_x).integer_attribute("y", y);
      rect.size_attribute("width", lanes_width_).size_attribute("height", height);
      rect.escaped_attribute("class", range->class_name).end_empty().flush();
    } else {
      const TextMark& text = std::get<TextMark>(mark);
      // Text marks sit 3 units inside the right edge and turn about their own anchor.
      const double x = segment_width_ - 3.0;
      const double y = y_of(text.at);
      ElementWriter element(out);
      open_rotated_text(element, x, y, x, y, text.class_name, true);
      element.escaped_text(text.text).close("text").flush();
    }
  }
}

// The walk of a segment's events: every score event and the plain entry of
// each bar, merged in bar order, and the runs of entries that share a label.
void SegmentDrawer::plan_events(Segment segment) {
  // Both buffers are rebuilt on every call, so entries planned for another segment never mix in.
  buffers_.entries.clear();
  buffers_.runs.clear();
  const std::span<const Event> events = events_;
  int64_t bar = segment.start;
  size_t next = 0;
  // The loop runs past the segment's last bar until every event is taken, and it also takes events
  // before the first bar. Bar order holds only if events_ is sorted by bar.
  while (bar <= int64_t(segment.end) || next < events.size()) {
    // On a tie, the bar's plain entry goes before the event at the same bar.
    if (bar <= int64_t(segment.end) && (next == events.size() || fraction_from_int(bar) <= events[next].bar)) {
      buffers_.entries.push_back(EventEntry{fraction_from_int(bar++), nullptr});
    } else {
      buffers_.entries.push_back(EventEntry{events[next].bar, &events[next]});
      ++next;
    }
  }
  // This is read only once a run exists, and by then it holds the bar of the previous labelled
  // entry.
  Fraction last_label_bar;
  for (size_t k = 0; k < buffers_.entries.size(); ++k) {
    const EventEntry& entry = buffers_.entries[k];
    // Speed events get no run, because draw_speed draws them. They can still lie inside a run's
    // index range, between its first and last entries.
    if (entry.event != nullptr && detail_of(*entry.event).speed) continue;
    // Entries within a sixteenth of a bar of the last label merge into it.
    if (!buffers_.runs.empty() && within_sixteenth(entry.bar, last_label_bar))
      buffers_.runs.back().second = k;
    else
      buffers_.runs.emplace_back(k, k);
    // Each entry is compared with the one before it, not with the run's start, so a run can span
    // more than a sixteenth. Entries at 3, 3 + 1/32 and 3 + 3/32 form one run.
    last_label_bar = entry.bar;
  }
}

void SegmentDrawer::draw_events(std::string& out) {
  for (const EventEntry& entry : buffers_.entries) {
    if (entry.event != nullptr && detail_of(*entry.event).speed) continue;
    const double y = entry_y(entry);
    // Events with label fields are flagged as events; bar entries and other events use the
    // bar-count class.
    const bool event_flag = entry.event != nullptr && has_label_fields(*entry.event);
    append_line(out, 0.0, y, margin_x_, y, event_flag ? "event-flag" : "bar-count-flag");
  }
}

// Speed marks come after everything else of the segment.
void SegmentDrawer::draw_speed(std::string& out) {
  // Reads the entries from the last plan_events call, so it draws the speed marks of the segment
  // planned last.
  const double right = margin_x_ + lanes_width_;
  for (const EventEntry& entry : buffers_.entries) {
    if (entry.event == nullptr || !detail_of(*entry.event).speed) continue;
    const double y = entry_y(entry);
    append_line(out, margin_x_, y, right, y, "speed-line");
    // The formatted speed is kept per event. Once formatted, the string holds at least the 'x', so
    // each event is formatted at most once.
    std::string& speed = memo_.speed_texts[event_index(*entry.event)];
    if (speed.empty()) {
      append_format_number(speed, *detail_of(*entry.event).speed);
      speed += 'x';
    }
    ElementWriter text(out);
    // The text sits 2 units left of the lanes' right edge and 2 units above the line.
    text.start("text").integer_attribute("x", right - 2.0).integer_attribute("y", y - 2.0);
    text.attribute("class", "speed-text").end_start().text(speed).close("text").flush();
  }
}

bool SegmentDrawer::label_shown(std::pair<size_t, size_t> run, Segment segment) const {
  const Fraction bar = buffers_.entries[run.second].bar;
  // A run shows when its last entry's bar satisfies start - 1 <= bar < end + 1. For segment 4 to
  // 7, that is bars from 3 up to, but not including, 8.
  return !(bar < fraction_from_int(int64_t(segment.start) - 1)) && bar < fraction_from_int(int64_t(segment.end) + 1);
}

void SegmentDrawer::draw_label(std::string& out, std::pair<size_t, size_t> run) {
  if (!label_shown(run, segment_)) return;
  const Fraction bar = buffers_.entries[run.second].bar;
  // The label gathers the run's entries in order. It starts from the first entry's event or, for a
  // plain bar entry, from an empty event at that bar.
  Event merged;
  merged.bar = buffers_.entries[run.first].bar;
  if (buffers_.entries[run.first].event != nullptr) merged = *buffers_.entries[run.first].event;
  for (size_t k = run.first + 1; k <= run.second; ++k) {
    const EventEntry& entry = buffers_.entries[k];
    if (entry.event == nullptr) {
      Event plain;
      plain.bar = entry.bar;
      merge_event(merged, plain);
    } else if (!detail_of(*entry.event).speed) {
      merge_event(merged, *entry.event);
    }
  }

  buffers_.label.clear();
  // start_part puts ", " before every part except the first.
  bool first_part = true;
  auto start_part = [&] {
    if (!first_part) buffers_.label += ", ";
    first_part = false;
  };
  // The label is placed at the run's last bar, which gets '#' and its number only when it is a
  // whole bar.
  if (bar.denominator == 1) {
    start_part();
    buffers_.label += '#';
    append_format_number(buffers_.label, fraction_to_double(bar));
  }
  if (merged.bpm) {
    start_part();
    append_format_number(buffers_.label, fraction_to_double(*merged.bpm));
    buffers_.label += " BPM";
  }
  const EventDetail& detail = detail_of(merged);
  if (detail.bar_length) {
    start_part();
    append_format_number(buffers_.label, fraction_to_double(*detail.bar_length));
    buffers_.label += "/4";
  }
  if (detail.section) {
    start_part();
    buffers_.label += *detail.section;
  }
  if (detail.text) {
    start_part();
    buffers_.label += *detail.text;
  }
  // A run with no part to show writes nothing.
  if (buffers_.label.empty()) return;
  const double y = y_of(bar);
  const bool event_text = merged.bpm || detail.bar_length || detail.speed || detail.section || detail.text;
  ElementWriter text(out);
  // The text is anchored 8 units right of the margin and 1.5 lane widths above the bar, and turned
  // about the point where the flag meets the lanes.
  open_rotated_text(text, margin_x_ + 8.0, y - 1.5 * lane_width_, margin_x_, y,
                    event_text ? "event-text" : "bar-count-text", false);
  text.escaped_text(buffers_.label).close("text").flush();
}

std::span<const size_t> lyric_range(const LyricOrder& order, Segment segment) {
  // Without a lyric, the span is empty.
  if (order.lyric == nullptr) return {};
  const Fraction low = fraction_from_int(int64_t(segment.start) - 1);
  const Fraction high = fraction_from_int(int64_t(segment.end) + 1);
  const std::vector<LyricWord>& words = order.lyric->words;
  // Binary search over by_bar, which must list word indices in bar order for partition_point to
  // hold. The span returned points into order.by_bar.
  auto first = std::partition_point(order.by_bar.begin(), order.by_bar.end(),
                                    [&](size_t index) { return words[index].bar < low; });
  auto last = std::partition_point(first, order.by_bar.end(), [&](size_t index) { return words[index].bar < high; });
  return std::span<const size_t>(first, last);
}

void SegmentDrawer::draw_lyrics(std::string& out) {
  if (lyric_.lyric == nullptr || lyric_.lyric->words.empty()) return;
  const std::vector<LyricWord>& words = lyric_.lyric->words;
  const std::span<const size_t> hits = lyric_range(lyric_, segment_);
  // The hits are copied so they can be sorted without disturbing the bar order of by_bar.
  buffers_.lyric_hits.assign(hits.begin(), hits.end());
  // Words keep their reading order.
  std::sort(buffers_.lyric_hits.begin(), buffers_.lyric_hits.end());
  // Words go along the lanes' right edge, anchored 16 units below their bar and turned about the
  // bar's point.
  const double x = margin_x_ + lanes_width_;
  for (size_t index : buffers_.lyric_hits) {
    const double y = y_of(words[index].bar);
    ElementWriter text(out);
    open_rotated_text(text, x, y + 16.0, x, y, "lyric-text", false);
    text.escaped_text(words[index].text).close("text").flush();
  }
}

}  // namespace vorlia
