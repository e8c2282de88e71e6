#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "score/marker_runs.hpp"
#include "score/score.hpp"

namespace vorlia {

// Every event of a score in order: its events merged with its markers, a
// marker after the other events of its bar. An input range walked once; the
// event an iterator gives lives until the iterator moves on.
class ScoreEvents {
 public:
  explicit ScoreEvents(const Score& score);
  // Its iterators and the event it gives point into it.
  ScoreEvents(const ScoreEvents&) = delete;
  ScoreEvents& operator=(const ScoreEvents&) = delete;

  class iterator {
   public:
    using value_type = Event;
    using difference_type = std::ptrdiff_t;

    explicit iterator(ScoreEvents* walk) noexcept : walk_(walk) {}
    const Event& operator*() const noexcept { return *walk_->current_; }
    const Event* operator->() const noexcept { return walk_->current_; }
    iterator& operator++() {
      walk_->advance();
      return *this;
    }
    void operator++(int) { walk_->advance(); }
    friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
      return it.walk_->current_ == nullptr;
    }

   private:
    ScoreEvents* walk_;
  };

  iterator begin() noexcept { return iterator(this); }
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  void advance();
  void take_marker();

  const std::vector<Event>& events_;
  size_t next_event_ = 0;
  const MarkerRuns& markers_;
  MarkerWalk walk_;
  Event next_marker_;  // when has_marker_
  bool has_marker_ = false;
  Event marker_;  // the marker being given
  const Event* current_ = nullptr;
};

inline ScoreEvents score_events(const Score& score) { return ScoreEvents(score); }

inline size_t event_count(const Score& score) noexcept { return score.events.size() + score.markers.marks.size(); }

// The events in one list, for what needs them in place: 40 bytes a marker.
std::vector<Event> all_events(const Score& score);

}  // namespace vorlia
