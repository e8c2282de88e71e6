#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fraction/fraction.hpp"

namespace vorlia {

// A note outside the playable lanes marks a moment rather than asking for a
// hit; it becomes an event with one of these texts.
enum class MarkerKind : uint8_t { skill, fever_chance, super_fever };

// The markers of one SUS line, or of 2^30 of its characters. A marker line
// can hold millions of pairs, and an event record a marker would take 40
// bytes a pair: a run keeps each in the 4 bytes of a mark instead.
struct MarkerRun {
  int64_t measure = 0;
  uint64_t count = 0;  // characters in the line: character k lies at measure + k / count
  uint64_t base = 0;   // the character its marks count from
  size_t end = 0;      // past its last mark; it starts where the run before it ends
};

// Markers in runs, in the order read, each run's marks ascending.
struct MarkerRuns {
  std::vector<MarkerRun> runs;
  std::vector<uint32_t> marks;  // offset from the run's base << 2 | kind
};

inline constexpr uint64_t kMarkOffsets = uint64_t{1} << 30;

constexpr uint32_t make_mark(uint64_t offset, MarkerKind kind) noexcept {
  return static_cast<uint32_t>(offset << 2) | static_cast<uint32_t>(kind);
}
constexpr MarkerKind mark_kind(uint32_t mark) noexcept { return static_cast<MarkerKind>(mark & 3); }
// The character of a mark's pair in its line.
constexpr uint64_t mark_character(const MarkerRun& run, uint32_t mark) noexcept { return run.base + (mark >> 2); }
constexpr size_t run_begin(const MarkerRuns& markers, size_t run) noexcept {
  return run == 0 ? 0 : markers.runs[run - 1].end;
}

// The bar of a mark. A measure has three digits, so every bar of a line
// shorter than 2^53 characters has a 64-bit form.
Fraction mark_bar(const MarkerRun& run, uint32_t mark);

// A marker as a walk gives it: its run and its place in MarkerRuns::marks.
struct PlacedMarker {
  size_t run = 0;
  size_t mark = 0;
};
inline Fraction placed_bar(const MarkerRuns& markers, PlacedMarker placed) {
  return mark_bar(markers.runs[placed.run], markers.marks[placed.mark]);
}
inline MarkerKind placed_kind(const MarkerRuns& markers, PlacedMarker placed) {
  return mark_kind(markers.marks[placed.mark]);
}

// Walks the markers in event order: by bar, those of one bar in the order
// read. Only the lines of one measure can share a bar; they are merged.
class MarkerWalk {
 public:
  explicit MarkerWalk(const MarkerRuns& markers);
  // The next marker; false past the last.
  bool next(PlacedMarker& out);

 private:
  struct Head {
    size_t run;
    size_t mark;
  };
  // Whether `a` comes after `b`: a later bar, or the same bar read later.
  bool after(const Head& a, const Head& b) const noexcept;
  bool start_measure();

  const MarkerRuns& markers_;
  std::vector<size_t> by_measure_;  // run indices, stably by measure
  size_t next_run_ = 0;             // in by_measure_
  std::vector<Head> heads_;         // a heap of the measure's runs by their next mark
};

// Adds the markers of SUS lines as they are read. A marker equal to the one
// kept before it in event order is a repeat: repeats are dropped whenever
// the marks have doubled, and at the end, so that a text that gives its
// markers over and over holds at most twice the marks it keeps.
class MarkerReader {
 public:
  explicit MarkerReader(MarkerRuns& markers) : markers_(markers) {}

  // A line of `count` characters at `measure` with room for `pairs` marks.
  void start_line(int64_t measure, uint64_t count, size_t pairs);
  // The pair at character `character` of the line, past the last one added.
  void add(uint64_t character, MarkerKind kind);
  void finish();

 private:
  void start_run(uint64_t base);
  void drop_repeats();

  static constexpr size_t kFirstFold = size_t{1} << 14;

  MarkerRuns& markers_;
  int64_t measure_ = 0;
  uint64_t count_ = 0;
  bool line_started_ = false;  // the line has a run
  bool in_order_ = true;       // every mark so far came in event order
  size_t fold_at_ = kFirstFold;
};

}  // namespace vorlia
