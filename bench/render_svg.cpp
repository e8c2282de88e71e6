// Drawing speed of render_svg on the largest real SUS chart (when the shared
// chart folder is present) and on generated charts with thousands of notes:
// taps, flicks, criticals, traces, slides with relay points and guides, under
// tempo, bar length, speed and section changes. "fresh" draws the score with
// empty time caches each time, as a one-call conversion does; "cached" draws
// it again with the same caches, as a Drawing object does. Last, how
// long charts whose slide bodies would pass the size limit take to refuse.
//
//   render_svg [FILE...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/open_chart.hpp"
#include "drawing/render_svg.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorlia;

std::filesystem::path largest_sus_chart() {
  auto folder = std::filesystem::path(__FILE__).parent_path().parent_path() / ".." / "shared" / "charts" / "sus";
  std::filesystem::path largest;
  uintmax_t size = 0;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return largest;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".sus" && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  }
  return largest;
}

Note base(Fraction bar, int32_t lane, int32_t width, int32_t type, NoteKind kind = NoteKind::tap) {
  Note note;
  note.kind = kind;
  note.bar = bar;
  note.lane = lane;
  note.width = width;
  note.type = note_code(type);
  return note;
}

// Sixteen notes a bar: taps (some critical or trace), flicks in three
// directions, a slide with relays every other bar and a guide beside it.
Score generated_chart(int bars) {
  Score score;
  for (int bar = 0; bar < bars; ++bar) {
    for (int step = 0; step < 8; ++step) {
      Fraction at = *new_fraction(int64_t(bar) * 8 + step, 8);
      int32_t lane = 2 + (bar * 3 + step * 5) % 10;
      if (step % 4 == 3) {
        score.notes.push_back(base(at, lane, 2, bar % 3 == 0 ? 2 : 1));
        score.notes.push_back(base(at, lane, 2, 1 + step % 3 * 2, NoteKind::directional));
      } else {
        score.notes.push_back(base(at, lane, 3, step == 5 ? 5 : (bar % 5 == 0 ? 2 : 1)));
      }
    }
    if (bar % 2 == 0 && bar + 2 <= bars) {
      for (int point = 0; point <= 8; ++point) {
        Note slide = base(*new_fraction(int64_t(bar) * 4 + point, 4), 4 + point % 3, 3,
                          point == 0   ? 1
                          : point == 8 ? 2
                                       : (point % 2 ? 3 : 5),
                          NoteKind::slide);
        slide.channel = 1;
        score.notes.push_back(slide);
        Note guide = base(slide.bar, 10, 2, point == 0 ? 1 : point == 8 ? 2 : 3, NoteKind::slide);
        guide.guide = true;
        guide.channel = 2;
        score.notes.push_back(guide);
      }
    }
    if (bar % 16 == 0) {
      Event event;
      event.bar = fraction_from_int(bar);
      event.bpm = fraction_from_int(120 + bar % 64);
      own_detail(event).section = "section " + std::to_string(bar / 16);
      score.events.push_back(event);
    }
    if (bar % 4 == 2) {
      Event speed;
      speed.bar = fraction_from_int(bar);
      own_detail(speed).speed = bar % 8 == 2 ? 0.5 : 1.0;
      score.events.push_back(speed);
    }
  }
  link_notes(score);
  normalize_events(score);
  return score;
}

template <class Work>
double best_milliseconds(Work work) {
  double best = 1e300;
  auto deadline = Clock::now() + std::chrono::seconds(2);
  for (int run = 0; run < 1000 && (run < 5 || Clock::now() < deadline); ++run) best = std::min(best, work());
  return best;
}

// With `path`, also reading the chart and drawing it, as a one-call
// conversion does.
int measure(const std::string& name, const Score& score, const std::string* path = nullptr) {
  const DrawingOptions options;
  TimeCaches cached;
  auto first = render_svg(score, cached, nullptr, options);
  if (!first) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), first.error().text.c_str());
    return 1;
  }
  const size_t bytes = first->size();
  double fresh = best_milliseconds([&] {
    TimeCaches fresh_caches;
    auto start = Clock::now();
    auto svg = render_svg(score, fresh_caches, nullptr, options);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  });
  double again = best_milliseconds([&] {
    auto start = Clock::now();
    auto svg = render_svg(score, cached, nullptr, options);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  });
  std::printf("%-26s %6zu notes %6zu events %9zu bytes   fresh %7.2f ms (%4.0f MB/s)   cached %7.2f ms (%4.0f MB/s)",
              name.c_str(), score.active_notes.size(), score.events.size(), bytes, fresh, double(bytes) / fresh / 1e3,
              again, double(bytes) / again / 1e3);
  if (path != nullptr) {
    double read_and_draw = best_milliseconds([&] {
      auto start = Clock::now();
      auto opened = open_chart(*path);
      TimeCaches caches;
      auto svg = render_svg(*opened, caches, nullptr, options);
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    std::printf("   read+draw %7.2f ms", read_and_draw);
  }
  std::printf("\n");
  return 0;
}

// Starts on one channel without an end: every start's body runs to the
// chain's end in every segment, far past the size limit.
Score endless_slide_chain(int starts, int per_bar) {
  Score score;
  for (int k = 0; k < starts; ++k) score.notes.push_back(base(*new_fraction(k, per_bar), 2, 2, 1, NoteKind::slide));
  link_notes(score);
  normalize_events(score);
  return score;
}

// How long a drawing takes to be refused.
int measure_refusal(const std::string& name, const Score& score) {
  const DrawingOptions options;
  bool refused = true;
  double best = best_milliseconds([&] {
    TimeCaches caches;
    auto start = Clock::now();
    refused &= !render_svg(score, caches, nullptr, options).has_value();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  });
  if (!refused) {
    std::fprintf(stderr, "%s: drawn, not refused\n", name.c_str());
    return 1;
  }
  std::printf("%-26s %6zu notes   refused in %7.2f ms\n", name.c_str(), score.active_notes.size(), best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  std::vector<std::filesystem::path> files(argv + 1, argv + argc);
  if (files.empty()) {
    if (auto largest = largest_sus_chart(); !largest.empty()) files.push_back(largest);
  }
  for (const auto& file : files) {
    auto score = open_chart(file.string());
    if (!score) {
      std::fprintf(stderr, "%s: %s\n", file.string().c_str(), score.error().text.c_str());
      ++failures;
      continue;
    }
    const std::string path = file.string();
    failures += measure(file.filename().string(), *score, &path);
  }
  if (argc == 1) {
    for (int bars : {150, 600})
      failures += measure("generated, " + std::to_string(bars) + " bars", generated_chart(bars));
    failures += measure_refusal("4,000 starts, 4 a bar", endless_slide_chain(4000, 4));
    failures += measure_refusal("32,000 starts in one bar", endless_slide_chain(32'000, 32'000));
  }
  return failures;
}
