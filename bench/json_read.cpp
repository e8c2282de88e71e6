// Times the chart JSON reader on the largest shared chart and on a generated
// chart with thousands of notes: the JSON reading alone, then the whole
// conversion into a finished score.
//
//   json_read [FILE...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json/json_reader.hpp"
#include "score_json/read_chart_json.hpp"

namespace {

// Reads the file as raw bytes; a file that cannot be opened gives an empty string rather than an
// error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path largest_shared_chart() {
  // The folder is found from this source file's own path, three directories up, so it does not
  // depend on the working directory but needs the source tree to be present.
  auto folder = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "charts" /
                "json";
  std::filesystem::path largest;
  uintmax_t size = 0;
  // Without the folder the empty path comes back, and main then skips the real chart.
  if (!std::filesystem::is_directory(folder)) return largest;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // The comparison is strict, so of several files with the same largest size the first one the
    // directory listing yields is kept.
    if (entry.path().extension() == ".json" && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  }
  return largest;
}

// A pretty-printed chart in the shape of the shared ones: taps, flicks,
// criticals and slides with relay points, with tempo and speed changes.
std::string generated_chart(int count) {
  std::string text = "{\n  \"MusicScoreEventDataList\": [\n";
  // Forty events at 7680-tick steps alternate eventType 0 with value 150.0 and eventType 1 with
  // value 1.0, each ending in a comma so that the closing event can follow.
  for (int i = 0; i < 40; ++i) {
    text += "    {\"id\": " + std::to_string(i) + ", \"eventType\": " + std::to_string(i % 2) +
            ", \"ticks\": " + std::to_string(i * 7680) + ", \"changeValue\": " + (i % 2 ? "1.0" : "150.0") + "},\n";
  }
  // The last event has no trailing comma, which keeps the array valid JSON.
  text += "    {\"id\": 99, \"eventType\": 3, \"ticks\": 0, \"changeValue\": \"4/4\"}\n  ],\n  \"NoteList\": [\n";
  for (int i = 0; i < count; ++i) {
    // Notes come in groups of ten: kind 1 has base type 3 and direction 1, kind 2 has type 1, and
    // kinds 6 to 9 form one four-note slide.
    int kind = i % 10;
    // Lanes step by 7 modulo 11, for example i = 2 gives lane 3 and i = 3 gives lane 10.
    int lane = (i * 7) % 11;
    bool in_slide = kind >= 6;
    // Kinds below 6 give a negative step here, which only matters for isSkip, which is then true.
    int slide_step = kind - 6;  // 0 head, 1 relay, 2 relay, 3 end
    int previous = in_slide && slide_step > 0 ? i - 1 : -1;
    int next = in_slide && slide_step < 3 ? i + 1 : -1;
    // Traced for i = 17: kind 7, step 1, previous 16, next 18, base type 5, isSkip false, IsSingle
    // false.
    int base_type = kind == 1 ? 3 : in_slide ? (slide_step == 0 ? 2 : slide_step == 3 ? 1 : 5) : 1;
    // Ticks are 120 apart, and $id is the id plus 100; only the last note lacks the trailing
    // comma.
    text += "    {\n      \"$id\": \"" + std::to_string(i + 100) + "\",\n      \"id\": " + std::to_string(i) +
            ",\n      \"ticks\": " + std::to_string(i * 120) + ",\n      \"laneStart\": " + std::to_string(lane) +
            ",\n      \"laneEnd\": " + std::to_string(lane + 1) +
            ",\n      \"category\": 0,\n      \"type\": " + (kind == 2 ? "1" : "0") +
            ",\n      \"speedRatio\": 1.0,\n      \"noteLineType\": 0,\n" +
            "      \"noteBaseType\": " + std::to_string(base_type) +
            ",\n      \"previousConnectionId\": " + std::to_string(previous) +
            ",\n      \"nextConnectionId\": " + std::to_string(next) +
            ",\n      \"direction\": " + (kind == 1 ? "1" : "0") +
            ",\n      \"isSkip\": " + (slide_step == 1 ? "false" : "true") +
            ",\n      \"IsSingle\": " + (in_slide ? "false" : "true") + "\n    }" + (i + 1 < count ? ",\n" : "\n");
  }
  return text + "  ]\n}\n";
}

// Keeps the fastest run: at least five runs and at most 500, stopping after two seconds once five
// are done.
template <class Work>
double best_milliseconds(Work work) {
  using clock = std::chrono::steady_clock;
  double best = 1e300;
  auto deadline = clock::now() + std::chrono::seconds(2);
  for (int run = 0; run < 500 && (run < 5 || clock::now() < deadline); ++run) {
    auto start = clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - start).count());
  }
  return best;
}

int measure(const std::string& name, const std::string& text) {
  // This first conversion checks that the chart reads at all and gives the active note count; a
  // refusal prints the error and counts one failure without timing anything.
  auto score = vorlia::read_chart_json(text);
  if (!score) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), vorlia::chart_json_error_text(score.error()).c_str());
    return 1;
  }
  // The lambdas return has_value so that each read's result is used.
  double json_only = best_milliseconds([&] { return vorlia::read_json(text).has_value(); });
  double whole = best_milliseconds([&] { return vorlia::read_chart_json(text).has_value(); });
  // Bytes divided by milliseconds, then by 1e3, gives MB/s; for example, 2,000,000 bytes in 4 ms
  // prints 500 MB/s.
  std::printf("%-28s %9zu bytes %6zu active notes   read_json %7.3f ms (%5.0f MB/s)   read_chart_json %7.3f ms\n",
              name.c_str(), text.size(), score->active_notes.size(), json_only, double(text.size()) / json_only / 1e3,
              whole);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  // With file arguments only those files are timed, and the exit status is the number that failed.
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) failures += measure(argv[i], read_file(argv[i]));
    return failures;
  }
  if (auto largest = largest_shared_chart(); !largest.empty())
    failures += measure(largest.filename().string(), read_file(largest));
  for (int count : {3000, 10000, 50000})
    failures += measure("generated, " + std::to_string(count) + " notes", generated_chart(count));
  return failures;
}
