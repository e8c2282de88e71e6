/*
 * Walks a score's events and its markers as one sequence ordered by bar, holding one pending
 * marker from the MarkerWalk; the constructor takes that marker before the first advance, whose
 * comparison needs it.
 */
#include "score/score_events.hpp"

#include <utility>

namespace vorlia {

ScoreEvents::ScoreEvents(const Score& score)
    : events_(score.events), markers_(score.markers), walk_(score.markers) {
  take_marker();
  advance();
}

void ScoreEvents::take_marker() {
  PlacedMarker placed;
  has_marker_ = walk_.next(placed);
  if (has_marker_) next_marker_ = marker_event(placed_bar(markers_, placed), placed_kind(markers_, placed));
}

void ScoreEvents::advance() {
  // At an equal bar the event wins, since only a strictly lower marker bar goes first.
  if (next_event_ < events_.size() && (!has_marker_ || !(next_marker_.bar < events_[next_event_].bar))) {
    current_ = &events_[next_event_++];
  } else if (has_marker_) {
    marker_ = std::move(next_marker_);
    current_ = &marker_;
    take_marker();
  } else {
    current_ = nullptr;
  }
}

std::vector<Event> all_events(const Score& score) {
  std::vector<Event> events;
  events.reserve(event_count(score));
  for (const Event& event : score_events(score)) events.push_back(event);
  return events;
}

}  // namespace vorlia
