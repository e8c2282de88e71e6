#pragma once

#include <cstdint>
#include <string>

#include "fraction/fraction.hpp"
#include "score/score.hpp"

// Small builders for the values the core tests write out by hand.
namespace vorlia::test_values {

inline Fraction frac(int64_t n, int64_t d = 1) { return *new_fraction(n, d); }

inline Event at(Fraction bar) {
  Event event;
  event.bar = bar;
  return event;
}
inline Event tempo(Fraction bar, Fraction bpm) {
  Event event = at(bar);
  event.bpm = bpm;
  return event;
}
inline Event length(Fraction bar, Fraction bar_length) {
  Event event = at(bar);
  event.bar_length = bar_length;
  return event;
}
inline Event speed(Fraction bar, double value) {
  Event event = at(bar);
  event.speed = value;
  return event;
}
inline Event text(Fraction bar, std::string value) {
  Event event = at(bar);
  event.text = std::move(value);
  return event;
}

}  // namespace vorlia::test_values
