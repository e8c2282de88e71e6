#include "score/score_events.hpp"

namespace vorlia {

ScoreEvents::ScoreEvents(const Score& score) : events_(score.events), markers_(score.markers) {
  has_marker_ = markers_.next(next_marker_);
  advance();
}

void ScoreEvents::advance() {
  if (next_event_ < events_.size() && (!has_marker_ || !(next_marker_.bar < events_[next_event_].bar))) {
    current_ = &events_[next_event_++];
  } else if (has_marker_) {
    marker_ = marker_event(next_marker_.bar, next_marker_.kind);
    current_ = &marker_;
    has_marker_ = markers_.next(next_marker_);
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
