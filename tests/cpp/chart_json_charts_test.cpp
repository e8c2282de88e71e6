/*
 * Reads every .json chart in the shared chart folder and checks that each score holds together.
 * Note links are kNoNote or in range, and every slide has a head. active_notes are distinct valid
 * indices in nondecreasing bar order. Events are nonempty and sorted by bar. The test skips when
 * the folder is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "score_json/read_chart_json.hpp"

using namespace vorlia;

namespace {

// The real charts live beside the repository, in shared/charts/json.
std::filesystem::path chart_folder() {
  // Climbs four levels from this file's compiled-in path: the file itself, tests/cpp, tests, then
  // the repository root. The result depends on __FILE__ holding the full path the compiler was
  // given.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "shared" / "charts" /
         "json";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps the bytes unchanged; a file that cannot be opened reads as empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The signed-to-unsigned cast comes after the non-negative check, so a negative link other than
// kNoNote fails.
bool valid_link(int64_t link, size_t count) { return link == kNoNote || (link >= 0 && uint64_t(link) < count); }

TEST(ChartJsonCharts, EverySharedChartReadsIntoAConsistentScore) {
  std::filesystem::path folder = chart_folder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "shared charts not present";
  size_t charts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".json") continue;
    ++charts;
    SCOPED_TRACE(entry.path().string());
    auto score = read_chart_json(read_file(entry.path()));
    ASSERT_TRUE(score) << chart_json_error_text(score.error());

    size_t count = score->notes.size();
    for (const Note& note : score->notes) {
      const NoteLinks& links = links_of(*score, note);
      if (note.kind == NoteKind::slide) {
        EXPECT_TRUE(valid_link(links.tap, count) && valid_link(links.directional, count) &&
                    valid_link(links.next, count) && valid_link(links.head, count));
        EXPECT_NE(links.head, kNoNote);
      } else if (note.kind == NoteKind::directional) {
        EXPECT_TRUE(valid_link(links.tap, count));
      }
    }
    std::set<uint64_t> seen;
    for (size_t i = 0; i < score->active_notes.size(); ++i) {
      uint64_t index = score->active_notes[i];
      ASSERT_LT(index, count);
      EXPECT_TRUE(seen.insert(index).second);
      if (i > 0) {
        EXPECT_LE(score->notes[score->active_notes[i - 1]].bar, score->notes[index].bar);
      }
    }
    EXPECT_TRUE(std::ranges::is_sorted(score->events, {}, &Event::bar));
    EXPECT_FALSE(score->events.empty());
  }
  // Makes an existing folder with no JSON charts fail instead of passing vacuously.
  EXPECT_GT(charts, 0u);
}

}  // namespace
