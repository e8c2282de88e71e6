/*
 * Gives the marker runs their operations. mark_bar rebuilds a mark's reduced bar; MarkerWalk
 * yields the marks of every run in event order; MarkerReader appends marks as lines are read and
 * prunes repeats. The walk takes runs measure by measure, stably sorted by measure, and merges the
 * runs of one measure through a heap keyed on each run's next mark. The reader notes whether every
 * mark so far came in event order, and only when one did not does it call drop_repeats.
 * drop_repeats uses a walk to find repeats, then compacts marks and runs in place.
 */
#include "score/marker_runs.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace vorlia {

namespace {

// How character `a` of a line of `count_a` characters compares with
// character `b` of one of `count_b`, in one measure: -1, 0 or 1.
int compare_places(uint64_t a, uint64_t count_a, uint64_t b, uint64_t count_b) noexcept {
  // Cross-multiplying in 128 bits compares a/count_a with b/count_b exactly, since each product of
  // two 64-bit values fits. For example, character 1 of 2 against character 2 of 4 gives 4 and 4,
  // so they are equal.
  const unsigned __int128 left = static_cast<unsigned __int128>(a) * count_b;
  const unsigned __int128 right = static_cast<unsigned __int128>(b) * count_a;
  return left < right ? -1 : left > right ? 1 : 0;
}

}  // namespace

Fraction mark_bar(const MarkerRun& run, uint32_t mark) {
  const uint64_t character = mark_character(run, mark);
  // gcd(measure * count + character, count) is gcd(character, count).
  const uint64_t divisor = std::gcd(character, run.count);
  Fraction bar;
  // A zero divisor means both character and count are zero. The checks build measure * (count / d)
  // + character / d over count / d, which is the bar in lowest terms. For example, measure 3,
  // count 8 and character 6 give d = 2 and 3 * 4 + 3 = 15 over 4. Adding 0 only checks that count
  // / d fits the denominator.
  if (divisor == 0 || __builtin_add_overflow(run.count / divisor, 0, &bar.denominator) ||
      __builtin_mul_overflow(run.measure, bar.denominator, &bar.numerator) ||
      __builtin_add_overflow(bar.numerator, character / divisor, &bar.numerator))
    throw std::out_of_range("marker bar outside the 64-bit range");
  return bar;
}

MarkerWalk::MarkerWalk(const MarkerRuns& markers) : markers_(markers), by_measure_(markers.runs.size()) {
  std::iota(by_measure_.begin(), by_measure_.end(), size_t{0});
  // The sort is stable, so runs of one measure keep their index order, which after() uses to break
  // ties.
  std::ranges::stable_sort(by_measure_, {}, [&markers](size_t run) { return markers.runs[run].measure; });
}

bool MarkerWalk::after(const Head& a, const Head& b) const noexcept {
  const MarkerRun& run_a = markers_.runs[a.run];
  const MarkerRun& run_b = markers_.runs[b.run];
  const int order = compare_places(mark_character(run_a, markers_.marks[a.mark]), run_a.count,
                                   mark_character(run_b, markers_.marks[b.mark]), run_b.count);
  // At the same place, the run with the larger index comes after, so the marks of one bar come out
  // in the order read.
  return order != 0 ? order > 0 : a.run > b.run;
}

bool MarkerWalk::start_measure() {
  if (next_run_ == by_measure_.size()) return false;
  const int64_t measure = markers_.runs[by_measure_[next_run_]].measure;
  for (; next_run_ < by_measure_.size() && markers_.runs[by_measure_[next_run_]].measure == measure; ++next_run_) {
    const size_t run = by_measure_[next_run_];
    const size_t begin = run_begin(markers_, run);
    // Only non-empty runs get a head, so every head in the heap points at a real mark.
    if (begin < markers_.runs[run].end) heads_.push_back(Head{run, begin});
  }
  // With after() as the less-than, the heap's top is the earliest mark of the measure.
  std::ranges::make_heap(heads_, [this](const Head& a, const Head& b) { return after(a, b); });
  return true;
}

bool MarkerWalk::next(PlacedMarker& out) {
  auto later = [this](const Head& a, const Head& b) { return after(a, b); };
  // This loops because a measure whose runs are all empty adds no heads.
  while (heads_.empty())
    if (!start_measure()) return false;
  std::ranges::pop_heap(heads_, later);
  Head& head = heads_.back();
  out = PlacedMarker{head.run, head.mark};
  // The run's next mark goes back into the heap; a run with no marks left leaves it.
  if (++head.mark < markers_.runs[head.run].end)
    std::ranges::push_heap(heads_, later);
  else
    heads_.pop_back();
  return true;
}

void MarkerReader::start_line(int64_t measure, uint64_t count, size_t pairs) {
  measure_ = measure;
  count_ = count;
  line_started_ = false;
  // A line that at least doubles the marks gets just its room, as a line of
  // events does; smaller ones leave growth to push_back.
  std::vector<uint32_t>& marks = markers_.marks;
  if (pairs >= marks.size() && marks.capacity() - marks.size() < pairs) marks.reserve(marks.size() + pairs);
}

void MarkerReader::add(uint64_t character, MarkerKind kind) {
  std::vector<MarkerRun>& runs = markers_.runs;
  std::vector<uint32_t>& marks = markers_.marks;
  if (!line_started_) {
    // A line's marks ascend, so only its first can come out of order, or
    // repeat the last one read, which is the last at its bar.
    if (!runs.empty()) {
      const MarkerRun& last = runs.back();
      const uint32_t last_mark = marks.back();
      // Marks are ordered by measure first, then by place in the line, compared exactly with
      // compare_places.
      int order = measure_ < last.measure ? -1 : measure_ > last.measure ? 1 : 0;
      if (order == 0) order = compare_places(character, count_, mark_character(last, last_mark), last.count);
      // The first mark of a line that matches the last stored mark in place and kind is never
      // stored.
      if (order == 0 && kind == mark_kind(last_mark)) return;
      // One step backwards clears in_order_ for good; from then on drop_repeats runs at each fold
      // and in finish.
      in_order_ = in_order_ && order >= 0;
    }
    start_run(character);
  } else if (character - runs.back().base >= kMarkOffsets) {
    start_run(character);
  }
  marks.push_back(make_mark(character - runs.back().base, kind));
  runs.back().end = marks.size();
  if (marks.size() < fold_at_) return;
  if (!in_order_) {
    drop_repeats();
    // The line's run may be gone: what is left of the line starts another.
    line_started_ = false;
  }
  // Each fold sets the next fold to twice the marks then held, and never below 2^14.
  fold_at_ = std::max(kFirstFold, 2 * marks.size());
}

void MarkerReader::finish() {
  if (!in_order_) drop_repeats();
}

void MarkerReader::start_run(uint64_t base) {
  // A line of more than 2^53 characters is refused before any run of it is stored.
  if (count_ > uint64_t{1} << 53) throw std::length_error("marker line longer than 2^53 characters");
  markers_.runs.push_back(MarkerRun{measure_, count_, base, markers_.marks.size()});
  line_started_ = true;
}

void MarkerReader::drop_repeats() {
  std::vector<uint32_t>& marks = markers_.marks;
  // repeated is indexed by position in marks, which is what a walk reports as PlacedMarker::mark.
  std::vector<bool> repeated(marks.size());
  {
    // Compared by place and kind, without a bar reduced for each.
    auto same_marker = [this](PlacedMarker a, PlacedMarker b) {
      const MarkerRun& run_a = markers_.runs[a.run];
      const MarkerRun& run_b = markers_.runs[b.run];
      return run_a.measure == run_b.measure && placed_kind(markers_, a) == placed_kind(markers_, b) &&
             compare_places(mark_character(run_a, markers_.marks[a.mark]), run_a.count,
                            mark_character(run_b, markers_.marks[b.mark]), run_b.count) == 0;
    };
    MarkerWalk walk(markers_);
    PlacedMarker kept;
    bool any_kept = false;
    for (PlacedMarker marker; walk.next(marker);) {
      // Each marker is compared with the last one kept, not the last one seen, so a chain of equal
      // markers keeps only its first in event order.
      if (any_kept && same_marker(marker, kept)) {
        repeated[marker.mark] = true;
        continue;
      }
      kept = marker;
      any_kept = true;
    }
  }
  std::vector<MarkerRun>& runs = markers_.runs;
  size_t kept_marks = 0;
  size_t kept_runs = 0;
  // begin keeps each run's old start in marks, because the ends of earlier runs have already been
  // rewritten by the compaction.
  for (size_t run = 0, begin = 0; run < runs.size(); ++run) {
    const size_t run_start = kept_marks;
    const size_t end = runs[run].end;
    for (size_t k = begin; k < end; ++k)
      if (!repeated[k]) marks[kept_marks++] = marks[k];
    begin = end;
    // A run left with no marks is dropped, so no stored run is empty.
    if (kept_marks == run_start) continue;
    MarkerRun moved = runs[run];
    moved.end = kept_marks;
    runs[kept_runs++] = moved;
  }
  marks.resize(kept_marks);
  runs.resize(kept_runs);
}

}  // namespace vorlia
