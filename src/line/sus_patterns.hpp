#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vorlia {

// The regular expressions of the SUS grammar. They are compiled once per
// process on first use (Unicode classes, JIT where the library has it) and
// shared read-only by every reader and thread.
enum class SusPattern : uint8_t {
  space_line,      // ^#(\w+)\s+(.*)$
  colon_line,      // ^#(\w+):\s*(.*)$
  bar_length,      // ^(\d{3})02$
  bpm_definition,  // ^BPM(..)$
  bpm_reference,   // ^(\d{3})08$
  speed_table,     // ^TIL(..)$
  tap,             // ^(\d{3})1(.)$
  slide,           // ^(\d{3})3(.)(.)$
  directional,     // ^(\d{3})5(.)$
  guide,           // ^(\d{3})9(.)(.)$
  request,         // ^"ticks_per_beat\s+(\d+)"$
  speed_point,     // (\d+)'(\d+):([^\s,]+)
};

struct PatternMatch {
  // Group 0 is the whole match; groups that took no part are empty.
  std::array<std::string_view, 4> groups;
  size_t end = 0;  // offset just past the match in the subject
};

// Per-call match state; one reader (one thread) uses one.
class SusMatcher {
 public:
  SusMatcher();
  ~SusMatcher();
  SusMatcher(const SusMatcher&) = delete;
  SusMatcher& operator=(const SusMatcher&) = delete;

  // Searches `subject` from `start`. Invalid UTF-8 never matches a character.
  bool match(SusPattern pattern, std::string_view subject, PatternMatch& out, size_t start = 0);

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

}  // namespace vorlia
