#include <gtest/gtest.h>

#include <cstdint>
#include <format>
#include <random>
#include <string>
#include <vector>

#include "score/marker_runs.hpp"
#include "score/read_sus.hpp"
#include "score/score_events.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// The markers of ASCII marker lines as events in the order read, normalised
// as every other event is: what the runs must give.
std::vector<Event> normalised_markers(const std::string& text) {
  std::vector<Event> events;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const int64_t measure = std::stoll(line.substr(1, 3));
    const int32_t lane = line[5] == 'f' ? 15 : line[5] - '0';
    const std::string value = line.substr(7);
    const auto count = static_cast<int64_t>(value.size());
    for (int64_t i = 0; i + 1 < count; i += 2) {
      if (value[size_t(i)] == '0' && value[size_t(i) + 1] == '0') continue;
      const auto type = static_cast<uint8_t>(value[size_t(i)] - '0');
      events.push_back(marker_event(frac(measure * count + i, count), marker_kind(lane, type)));
    }
  }
  normalize_events(events);
  return events;
}

// Lines of every marker lane and of many lengths over three measures, their
// pairs chosen at random: bars shared between lines, kinds alternating at a
// bar, and repeats enough that the reader drops them while it reads, in the
// middle of the long line too.
std::string mixed_marker_lines() {
  std::mt19937 random(7);
  const char* pairs[] = {"00", "10", "20", "11"};
  const char lanes[] = {'0', '1', 'f'};
  std::string text;
  auto add_line = [&](int measure, char lane, int length) {
    text += std::format("#{:03d}1{}:", measure, lane);
    for (int k = 0; k < length; ++k) text += pairs[random() % 4];
    text += '\n';
  };
  for (int line = 0; line < 3000; ++line) add_line(int(random() % 3), lanes[random() % 3], 1 + int(random() % 12));
  add_line(1, '0', 40'000);
  for (int line = 0; line < 3000; ++line) add_line(int(random() % 3), lanes[random() % 3], 1 + int(random() % 12));
  return text;
}

}  // namespace

TEST(MarkerRuns, ReadLinesGiveTheMarkersNormalisedAsEvents) {
  const std::string text = mixed_marker_lines();
  const std::vector<Event> expected = normalised_markers(text);
  const Score score = read_sus(text);
  EXPECT_TRUE(score.events.empty());
  EXPECT_EQ(event_count(score), expected.size());
  EXPECT_EQ(all_events(score), expected);
}

TEST(MarkerRuns, MarkersFollowTheOtherEventsOfTheirBarWhereverRead) {
  const Score score = read_sus("#00010: 1010\n#BPM01: 90\n#00008: 0001\n#0001f: 2000\n#00002: 3\n#00010: 10\n");
  EXPECT_EQ(all_events(score),
            (std::vector<Event>{length(frac(0), frac(3)), marker_event(frac(0), MarkerKind::skill),
                                marker_event(frac(0), MarkerKind::super_fever), marker_event(frac(0), MarkerKind::skill),
                                tempo(frac(1, 2), frac(90)), marker_event(frac(1, 2), MarkerKind::skill)}));
}

// A line past 2^30 characters, which only a text in memory can hold, goes
// into several runs that walk as one.
TEST(MarkerRuns, LongLineSplitsIntoRunsInOrder) {
  MarkerRuns markers;
  MarkerReader reader(markers);
  const uint64_t count = uint64_t{5} << 30;
  reader.start_line(7, count, 4);
  const uint64_t characters[] = {0, kMarkOffsets - 2, kMarkOffsets, 3 * kMarkOffsets + 6};
  for (uint64_t character : characters) reader.add(character, MarkerKind::fever_chance);
  reader.finish();
  EXPECT_EQ(markers.runs.size(), 3u);
  MarkerWalk walk(markers);
  for (uint64_t character : characters) {
    PlacedMarker marker;
    ASSERT_TRUE(walk.next(marker));
    EXPECT_EQ(placed_bar(markers, marker), frac(7 * int64_t(count) + int64_t(character), int64_t(count)));
    EXPECT_EQ(placed_kind(markers, marker), MarkerKind::fever_chance);
  }
  PlacedMarker past;
  EXPECT_FALSE(walk.next(past));
}
