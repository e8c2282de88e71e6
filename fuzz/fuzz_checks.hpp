#pragma once

// Cheap invariants shared by the fuzz targets. Each failure prints what broke
// and aborts, so libFuzzer keeps the input as a crash.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string_view>
#include <vector>

#include "fraction/fraction.hpp"
#include "lyric/lyric.hpp"
#include "score/score.hpp"
#include "score/score_events.hpp"

namespace vorlia::fuzz {

// Inputs above this are skipped: real charts are a few tens of KiB, and
// larger inputs only slow the search down.
inline constexpr size_t kMaxInputBytes = 64 * 1024;

// Drawing walks every bar up to the last note; the library allows 100,000,
// the fuzz targets draw far fewer so that one run stays quick.
inline constexpr int64_t kMaxFuzzBars = 2'000;

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

inline uint64_t magnitude(int64_t value) noexcept {
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

inline void check_reduced(Fraction f, const char* what) {
  if (f.denominator < 1) fail(what);
  if (std::gcd(magnitude(f.numerator), static_cast<uint64_t>(f.denominator)) != 1) fail(what);
}

// The input split at each "\n~~\n", at most `limit` parts (the last keeps the
// rest). A missing part is empty.
inline std::vector<std::string_view> split_parts(std::string_view text, size_t limit) {
  constexpr std::string_view kSeparator = "\n~~\n";
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < limit) {
    size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(text);
  parts.resize(limit);
  return parts;
}

inline void check_link(const Score& score, int64_t index, NoteKind kind, const char* what) {
  if (index == kNoNote) return;
  if (index < 0 || static_cast<uint64_t>(index) >= score.notes.size()) fail(what);
  if (score.notes[static_cast<size_t>(index)].kind != kind) fail(what);
}

// A read score: reduced bars and values, events in bar order, every link
// and active index naming a note of the right kind, slide chains running
// forward in the note list.
inline void check_score(const Score& score) {
  const std::vector<Event> events = all_events(score);
  for (const Event& event : events) {
    check_reduced(event.bar, "event bar not reduced");
    if (event.bpm) check_reduced(*event.bpm, "event tempo not reduced");
    if (const OptionalFraction& length = detail_of(event).bar_length)
      check_reduced(*length, "event bar length not reduced");
  }
  for (size_t i = 1; i < events.size(); ++i)
    require(!(events[i].bar < events[i - 1].bar), "events out of bar order");

  for (size_t index = 0; index < score.notes.size(); ++index) {
    const Note& note = score.notes[index];
    check_reduced(note.bar, "note bar not reduced");
    if (note.kind == NoteKind::tap) continue;
    if (note.links != kNoLinks && (note.links < 0 || static_cast<size_t>(note.links) >= score.links.size()))
      fail("note links record");
    const NoteLinks& links = links_of(score, note);
    check_link(score, links.tap, NoteKind::tap, "tap link");
    if (note.kind == NoteKind::slide) {
      check_link(score, links.directional, NoteKind::directional, "slide directional link");
      check_link(score, links.next, NoteKind::slide, "slide next link");
      // The drawing's size count walks each chain once on this.
      require(links.next == kNoNote || static_cast<size_t>(links.next) > index, "slide next link runs backwards");
      check_link(score, links.head, NoteKind::slide, "slide head link");
    }
  }
  std::vector<char> seen(score.notes.size(), 0);
  for (uint32_t index : score.active_notes) {
    require(index < score.notes.size(), "active index out of range");
    require(!seen[index], "active index repeated");
    seen[index] = 1;
  }
}

inline void check_lyric(const Lyric& lyric) {
  for (const LyricWord& word : lyric.words) {
    require(!word.text.empty(), "empty lyric word");
    require(word.text.find('/') == std::string::npos && word.text.find('\n') == std::string::npos,
            "lyric word holds a separator");
    check_reduced(word.bar, "lyric bar not reduced");
  }
}

// The last bar a drawing walks to: the last active note's bar, rounded up.
inline bool drawable_length(const Score& score) {
  for (uint64_t index : score.active_notes) {
    if (index >= score.notes.size()) return true;  // the renderer refuses it
    Fraction bar = score.notes[index].bar;
    if (fraction_floor(bar) >= kMaxFuzzBars) return false;
  }
  return true;
}

}  // namespace vorlia::fuzz
