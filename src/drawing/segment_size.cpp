#include <algorithm>

#include "drawing/document_size.hpp"
#include "drawing/segment_drawer.hpp"

namespace vorlia {

namespace {

// The constant text of each element, piece by piece as its writer puts it.
constexpr uint64_t kLineBytes = text_bytes({"<line x1=\"", "\" y1=\"", "\" x2=\"", "\" y2=\"", "\" class=\"", "\"/>"});
constexpr ElementSize kGridRects{text_bytes({"<rect x=\"0\" y=\"0\" width=\"", "\" height=\"",
                                             "\" class=\"background\"/><rect x=\"", "\" y=\"0\" width=\"",
                                             "\" height=\"", "\" class=\"lane\"/>"}),
                                 5, 0};
constexpr uint64_t kRangeMarkBytes =
    text_bytes({"<rect x=\"", "\" y=\"", "\" width=\"", "\" height=\"", "\" class=\"", "\"/>"});
// A rotated text with its closing tag, without its class and content.
constexpr uint64_t kRotatedTextBytes =
    text_bytes({"<text x=\"", "\" y=\"", "\" transform=\"rotate(-90, ", ", ", ")\" class=\"", "\">", "</text>"});
constexpr ElementSize kSpeedText{text_bytes({"<text x=\"", "\" y=\"", "\" class=\"speed-text\">", "x</text>"}) +
                                     kFormatNumberBytes,
                                 2, 0};
constexpr uint64_t kTickTextBytes = text_bytes({"<text x=\"", "\" y=\"", "\" class=\"tick-text\">", "/", "</text>"});
// An image by name below the note host, and the box that follows it.
constexpr uint64_t kImageBytes = text_bytes({"<image href=\"", "/", ".", "\""});
constexpr uint64_t kBoxBytes = text_bytes({" x=\"", "\" y=\"", "\" width=\"", "\" height=\"", "\"/>"});
constexpr uint64_t kSymbolBytes =
    text_bytes({"<use href=\"#notes-", "-", "\" x=\"", "\" y=\"", "\" width=\"", "\" height=\"", "\"/>"});
constexpr uint64_t kArrowBytes = text_bytes({"<image href=\"", "/notes_flick_arrow", "_", ".", "\" x=\"", "\" y=\"",
                                             "\" width=\"", "\" height=\"", "\"", "/>"});
constexpr uint64_t kMirrorBytes = text_bytes({" transform-origin=\"", " 0\" transform=\"scale(-1, 1)\""});
// A slide body: its start and the turn at its far end, each with a point's
// comma; per piece on each side, "C" and three points with commas between.
constexpr uint64_t kPathBytes = text_bytes({"<path d=\"M", ",", "L", ","});
constexpr uint64_t kPieceBytes = 2 * text_bytes({"C", ",", ",", ",", ",", ","});
constexpr uint64_t kPathEndBytes = text_bytes({"z\" class=\"decoration-critical\"/>"});

ElementSize line(std::string_view class_name) { return ElementSize{kLineBytes + class_name.size(), 4, 0}; }

ElementSize rotated_text(std::string_view class_name, uint64_t text) {
  return ElementSize{kRotatedTextBytes + class_name.size(), 4, text};
}

}  // namespace

void SegmentDrawer::tally_grid(Segment segment, SizeTally& tally) const {
  tally.add(kGridRects);
  if (options_.lane_count >= 0) tally.add(line("lane-line"), uint64_t(options_.lane_count) + 1);
  uint64_t bars = 0;
  uint64_t beats = 0;
  for (int64_t bar = segment.start; bar <= int64_t(segment.end); ++bar) {
    ++bars;
    const int32_t count = beat_count(detail_of(state_at(fraction_from_int(bar))).bar_length.value_or(Fraction{4, 1}));
    if (count > 1) beats += uint64_t(count) - 1;
  }
  tally.add(line("bar-line"), bars);
  tally.add(line("beat-line"), beats);
  // Every event has its flag or speed mark in every segment.
  tally.add(line("bar-count-flag"), bars + index_.plain_events);
  tally.add(line("event-flag"), index_.flag_events);
  tally.add(line("speed-line"), index_.speed_events);
  tally.add(kSpeedText, index_.speed_events);
}

void SegmentDrawer::tally_content(Segment segment, SizeTally& tally) {
  for (const OverlayMark& mark : marks_) {
    if (!mark_shown(mark, segment)) continue;
    if (const auto* range = std::get_if<RangeMark>(&mark)) {
      tally.add(ElementSize{kRangeMarkBytes, 4, range->class_name.size()});
    } else {
      const TextMark& text = std::get<TextMark>(mark);
      tally.add(rotated_text("", text.class_name.size() + text.text.size()));
    }
  }
  plan_events(segment);
  for (const auto& run : buffers_.runs)
    if (label_shown(run, segment)) tally.add(label_size(run));
  for (size_t word : lyric_range(lyric_, segment))
    tally.add(rotated_text("lyric-text", lyric_.lyric->words[word].text.size()));
  collect_visits(sweep_, index_, fraction_from_int(int64_t(segment.start) - 1),
                 fraction_from_int(int64_t(segment.end) + 1));
  for (size_t position : sweep_.visited) tally.add(position_size(position));
}

ElementSize SegmentDrawer::label_size(std::pair<size_t, size_t> run) const {
  // Of the two classes the longer counts; every part may follow ", ".
  constexpr uint64_t separator = text_bytes({", "});
  ElementSize size = rotated_text("bar-count-text", 0);
  if (buffers_.entries[run.second].bar.denominator == 1) size.fixed += text_bytes({"#"}) + kFormatNumberBytes;
  bool bpm = false;
  bool bar_length = false;
  std::optional<uint64_t> section;
  std::optional<uint64_t> text;
  for (size_t k = run.first; k <= run.second; ++k) {
    const Event* event = buffers_.entries[k].event;
    if (event == nullptr) continue;
    const EventDetail& detail = detail_of(*event);
    bpm = bpm || event->bpm;
    bar_length = bar_length || detail.bar_length;
    if (detail.section) section = std::max<uint64_t>(section.value_or(0), detail.section->size());
    if (detail.text) text = std::max<uint64_t>(text.value_or(0), detail.text->size());
  }
  if (bpm) size.fixed += separator + kFormatNumberBytes + text_bytes({" BPM"});
  if (bar_length) size.fixed += separator + kFormatNumberBytes + text_bytes({"/4"});
  if (section) {
    size.fixed += separator;
    size.text += *section;
  }
  if (text) {
    size.fixed += separator;
    size.text += *text;
  }
  return size;
}

ElementSize SegmentDrawer::image_size(std::string_view name) const {
  return ElementSize{kImageBytes + name.size() + kBoxBytes, 4,
                     options_.note_host.size() + options_.note_asset_extension.size()};
}

// A position draws the same parts in every segment that visits it.
ElementSize SegmentDrawer::position_size(size_t position) {
  if (sizes_.position_sized[position] != 0) return sizes_.position_sizes[position];
  ElementSize size;
  if (index_.tick_classes[position] == kTickShort) {
    size += line("tick-line");
  } else if (const Fraction value = sizes_.tick_values[position] = tick_value(position); value.numerator != 0) {
    size += line("tick-line");
    const uint64_t numerator = value.numerator == 1 ? 0 : integer_bytes(value.numerator);
    size += ElementSize{kTickTextBytes + numerator + integer_bytes(value.denominator), 2, 0};
  }
  struct Parts {
    SegmentDrawer& drawer;
    ElementSize& size;
    void body(int64_t index) { size += drawer.body_size(index); }
    void note(int64_t index) { size += drawer.note_size(index); }
    void arrow(int64_t index) { size += drawer.arrow_size(index); }
  };
  visit_parts(static_cast<int64_t>(score_.active_notes[position]), Parts{*this, size});
  sizes_.position_sizes[position] = size;
  sizes_.position_sized[position] = 1;
  return size;
}

ElementSize SegmentDrawer::note_size(int64_t index) const {
  const NoteLook look = note_look(index);
  if (!look.shown) return {};
  ElementSize size{kSymbolBytes + integer_bytes(look.kind) + integer_bytes(notes_[size_t(index)].width), 4, 0};
  if (look.trace) size += image_size(trace_name(index, look.critical));
  return size;
}

ElementSize SegmentDrawer::arrow_size(int64_t index) const {
  const ArrowLook look = arrow_look(index);
  if (!look.shown) return {};
  ElementSize size{kArrowBytes, 4, options_.note_host.size() + options_.note_asset_extension.size()};
  if (look.critical) size.fixed += text_bytes({"_crtcl"});
  // Two digits at least.
  size.fixed += std::max<uint64_t>(integer_bytes(look.size), 2);
  if (look.up_left || look.up_right) size.fixed += text_bytes({"_diagonal"});
  if (look.up_right) {
    size.fixed += kMirrorBytes;
    size.numbers += 1;
  }
  return size;
}

ElementSize SegmentDrawer::body_size(int64_t index) {
  const BodyCount count = body_count(index);
  if (count.pieces == 0) return {};
  // Two points at the ends, six per piece on each side.
  ElementSize size{kPathBytes + count.pieces * kPieceBytes + kPathEndBytes, 4 + 12 * count.pieces, 0};
  size += count.relays;
  return size;
}

// The body from a start runs through the rest of its chain to the next end,
// so a chain of thousands of starts without an end would be walked again
// from every start: each point's count is kept and a walk stops at the first
// point already counted. Readers link every chain forward in the note list;
// a walk that turns back (a hand-made score, maybe a cycle) is counted by
// walking it whole.
BodyCount SegmentDrawer::body_count(int64_t start) {
  if (sizes_.body_counts.empty()) {
    sizes_.body_counts.resize(notes_.size());
    sizes_.body_counted.assign(notes_.size(), 0);
  }
  sizes_.body_stack.clear();
  BodyCount rest;
  int64_t from = start;
  for (;;) {
    if (sizes_.body_counted[size_t(from)] != 0) {
      rest = sizes_.body_counts[size_t(from)];
      break;
    }
    const Note& point = notes_[size_t(from)];
    if (point.kind != NoteKind::slide || point.type == code_of(SlideType::end) || links(from).next == kNoNote) break;
    // One piece, as walk_body finds it.
    ElementSize relays;
    int64_t last = from;
    int64_t to = links(from).next;
    bool piece = false;
    for (;;) {
      if (to <= last) return walked_body_count(start);
      const Note& next = notes_[size_t(to)];
      if (next.kind != NoteKind::slide) break;
      const NoteLinks& next_links = links(to);
      if (next.type == code_of(SlideType::relay))
        relays += image_size(is_critical(next, score_) ? "notes_long_among_crtcl" : "notes_long_among");
      if (!passed_over(next, next_links)) {
        piece = true;
        break;
      }
      if (next_links.next == kNoNote) break;
      last = to;
      to = next_links.next;
    }
    if (!piece) break;
    sizes_.body_stack.emplace_back(from, relays);
    from = to;
  }
  // `from` ends the walk or was counted before; the pieces before it add up
  // backwards.
  sizes_.body_counts[size_t(from)] = rest;
  sizes_.body_counted[size_t(from)] = 1;
  for (size_t k = sizes_.body_stack.size(); k-- > 0;) {
    rest.pieces += 1;
    rest.relays += sizes_.body_stack[k].second;
    sizes_.body_counts[size_t(sizes_.body_stack[k].first)] = rest;
    sizes_.body_counted[size_t(sizes_.body_stack[k].first)] = 1;
  }
  return rest;
}

BodyCount SegmentDrawer::walked_body_count(int64_t start) {
  BodyCount count;
  walk_body(start, [&](int64_t, int64_t, std::span<const int64_t> relay_points) {
    ++count.pieces;
    for (int64_t relay : relay_points)
      count.relays += image_size(is_critical(notes_[size_t(relay)], score_) ? "notes_long_among_crtcl"
                                                                            : "notes_long_among");
  });
  return count;
}

}  // namespace vorlia
