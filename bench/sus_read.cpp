// Throughput of read_sus on the largest real chart (when the shared chart
// folder is present) and on a generated chart with slides, speed tables and
// tempo changes. Prints MB/s of SUS text and notes/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "score/read_sus.hpp"
#include "text/append_number.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorlia::append_int;

// The folder is relative to this source file's path, not the working directory.
std::filesystem::path chart_folder() {
  return std::filesystem::path(__FILE__).parent_path().parent_path() / ".." / "shared" / "charts" / "sus";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path largest_chart() {
  std::filesystem::path best;
  std::uintmax_t best_size = 0;
  std::error_code error;
  // The error_code overloads keep a missing or unreadable folder from throwing; the result is then
  // the empty path.
  if (!std::filesystem::is_directory(chart_folder(), error)) return best;
  for (const auto& entry : std::filesystem::directory_iterator(chart_folder(), error)) {
    if (entry.path().extension() != ".sus") continue;
    // A file whose size cannot be read is skipped instead of ending the search.
    std::uintmax_t size = entry.file_size(error);
    if (!error && size > best_size) {
      best_size = size;
      best = entry.path();
    }
  }
  return best;
}

// Three zero-padded digits that wrap at 1000, for example 5 gives "005" and 1234 gives "234"; the
// buffer holds the three digits and the terminator.
void append_measure(std::string& out, int measure) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", measure % 1000);
  out += digits;
}

// The digit wraps modulo 36, so 36 gives '0'.
char base36(int digit) { return "0123456789abcdefghijklmnopqrstuvwxyz"[digit % 36]; }

// Data for one channel line: `slots` pairs, a note in some of them.
void append_data(std::string& out, std::mt19937& random, int slots, int every, char type) {
  // Each slot is two characters, a note in about one slot of every `every`, its second character
  // between '2' and '5'; 16 slots give 32 characters.
  for (int s = 0; s < slots; ++s) {
    if (random() % every == 0) {
      out += type;
      out += base36(2 + int(random() % 4));
    } else {
      out += "00";
    }
  }
}

std::string generated_chart(int measures) {
  // The fixed seed makes every run produce the same text and so the same note count.
  std::mt19937 random(2024);
  std::string out;
  out += "#TITLE \"Generated\"\n#ARTIST \"Bench\"\n#DESIGNER \"bench\"\n#WAVEOFFSET 0\n";
  out += "#REQUEST \"ticks_per_beat 480\"\n#00002: 4\n";
  // Eight tempo definitions, 01 to 08, odd ids getting ".5": id 1 gives 135.5, id 2 gives 150.
  for (int id = 1; id <= 8; ++id) {
    out += "#BPM0";
    out += char('0' + id);
    out += ": ";
    append_int(out, 120 + 15 * id);
    out += id % 2 ? ".5\n" : "\n";
  }
  // One speed entry every other measure, at a random tick below 1920, with 0.75 on multiples of
  // four and 1.5 otherwise; every entry but the first is preceded by a comma.
  out += "#TIL00: \"";
  for (int m = 0; m < measures; m += 2) {
    if (m) out += ", ";
    append_int(out, m);
    out += "'";
    append_int(out, int(random() % 1920));
    out += ":";
    out += m % 4 ? "1.5" : "0.75";
  }
  out += "\"\n#HISPEED 00\n#MEASUREHS 00\n\n";
  for (int m = 0; m < measures; ++m) {
    // Every 16 measures the 08 line picks the next tempo id, cycling through 01 to 08; measure 16
    // picks "02".
    if (m % 16 == 0) {
      out += '#';
      append_measure(out, m);
      out += "08: 0";
      out += char('1' + (m / 16) % 8);
      out += '\n';
    }
    // A 02 line with value 3 appears every 64 measures, starting at measure 32.
    if (m % 64 == 32) {
      out += '#';
      append_measure(out, m);
      out += "02: 3\n";
    }
    for (int lane : {2, 4, 6, 8, 10}) {
      out += '#';
      append_measure(out, m);
      out += '1';
      out += base36(lane);
      out += ": ";
      append_data(out, random, 16, 6, '1');
      out += '\n';
    }
    out += '#';
    append_measure(out, m);
    out += "5";
    out += base36(3 + m % 8);
    out += ": ";
    append_data(out, random, 8, 5, '1');
    out += '\n';
    // Each slide spans two measures: an even one holds the start at slot 0 and relays at slots 2
    // and 4, the odd one after it a relay at slot 2 and the end at slot 6.
    for (int channel = 0; channel < 2; ++channel) {
      out += '#';
      append_measure(out, m);
      out += '3';
      out += base36(2 + (m + 3 * channel) % 10);
      out += base36(channel);
      out += ": ";
      // start, relays, end
      out += m % 2 ? "000030000000" : "100030005000";
      out += m % 2 ? "2000\n" : "0000\n";
    }
    out += '#';
    append_measure(out, m);
    out += "9";
    out += base36(5 + m % 4);
    out += "2: 1000000020000000\n";
  }
  return out;
}

void measure(const char* name, const std::string& text, double seconds) {
  // The first read's note count is the reference; any later read that differs aborts the run.
  size_t notes = vorlia::read_sus(text).notes.size();
  size_t reads = 0;
  auto start = Clock::now();
  double elapsed = 0;
  double best = 1e300;
  // Reads continue until the time is spent and at least five reads are done.
  while (elapsed < seconds || reads < 5) {
    auto t0 = Clock::now();
    vorlia::Score score = vorlia::read_sus(text);
    auto t1 = Clock::now();
    if (score.notes.size() != notes) std::abort();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    ++reads;
    elapsed = std::chrono::duration<double>(t1 - start).count();
  }
  // The mean divides the wall time up to the end of the last read, so it includes the loop's own
  // work, while best counts only the read.
  double mean = elapsed / double(reads);
  std::printf(
      "%-24s %9zu bytes %6zu notes %6zu reads | mean %8.1f MB/s %10.0f notes/s | best %8.1f MB/s %10.0f notes/s\n",
      name, text.size(), notes, reads, double(text.size()) / mean / 1e6, double(notes) / mean,
      double(text.size()) / best / 1e6, double(notes) / best);
}

}  // namespace

int main(int argc, char** argv) {
  // An optional first argument sets the seconds; text that atof cannot read gives 0, which leaves
  // just the five minimum reads.
  double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  std::filesystem::path chart = largest_chart();
  if (chart.empty()) {
    std::printf("no shared chart folder; real chart skipped\n");
  } else {
    std::string name = "real " + chart.filename().string();
    measure(name.c_str(), read_file(chart), seconds);
  }
  measure("generated", generated_chart(600), seconds);
  return 0;
}
