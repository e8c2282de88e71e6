#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chart/open_chart.hpp"
#include "score/read_sus.hpp"
#include "score/score_events.hpp"
#include "text/file_lines.hpp"
#include "text/read_file.hpp"

using namespace vorlia;

namespace {

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorlia-read-file-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  bool ok() const { return !path_.empty(); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A writer that never sees its reader go is reported by EPIPE, not killed.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;
  ~IgnoreSigpipe() { std::signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int);
};

// Writes `content` into the FIFO at `path` from a thread of its own while
// `read` reads it, and gives what `read` gave.
template <class Read>
auto through_fifo(const std::string& path, const std::string& content, Read read) {
  IgnoreSigpipe ignore;
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    size_t written = 0;
    while (written < content.size()) {
      ssize_t count = ::write(fd, content.data() + written, content.size() - written);
      if (count <= 0) break;
      written += size_t(count);
    }
    ::close(fd);
  });
  auto result = read();
  writer.join();
  return result;
}

// Above one read chunk, so that the limit falls inside a later read.
constexpr size_t kLimit = 70'000;

struct SizeCase {
  const char* name;
  bool fifo;
  size_t bytes;
  bool refused;
};

class ReadTextFileLimit : public testing::TestWithParam<SizeCase> {};

TEST_P(ReadTextFileLimit, RefusesOnlyWhatIsOverTheLimit) {
  const SizeCase& row = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("chart");
  const std::string content(row.bytes, 'a');
  std::expected<std::string, IoError> read;
  if (row.fifo) {
    // A pipe reports no size: the limit holds while reading.
    read = through_fifo(path, content, [&] { return read_text_file(path, kLimit); });
  } else {
    std::ofstream(path, std::ios::binary) << content;
    read = read_text_file(path, kLimit);
  }
  if (row.refused) {
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ErrorKind::file_too_large);
    EXPECT_EQ(read.error().text, "file is larger than 70000 bytes");
  } else {
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, content);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTextFileLimit,
                         testing::Values(SizeCase{"FileAtTheLimit", false, kLimit, false},
                                         SizeCase{"FileOverTheLimit", false, kLimit + 1, true},
                                         SizeCase{"EmptyFile", false, 0, false},
                                         SizeCase{"PipeAtTheLimit", true, kLimit, false},
                                         SizeCase{"PipeOverTheLimit", true, kLimit + 1, true},
                                         SizeCase{"PipeFarOverTheLimit", true, 4 * kLimit, true}),
                         [](const testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

TEST(ReadTextFile, EndlessDeviceStopsAtTheLimit) {
  auto read = read_text_file("/dev/zero", kLimit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, ErrorKind::file_too_large);
}

TEST(ReadTextFile, OtherFailuresHaveTheirOwnKinds) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  auto missing = read_text_file(dir.file("missing"), kLimit);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::os_error);
  EXPECT_EQ(missing.error().os_code, ENOENT);
  std::ofstream(dir.file("bad"), std::ios::binary) << "\xff";
  auto bad = read_text_file(dir.file("bad"), kLimit);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "stream did not contain valid UTF-8");
  EXPECT_EQ(bad.error().kind, ErrorKind::not_utf8);
  EXPECT_EQ(read_text_file(std::string("bad\0name", 8), kLimit).error().kind, ErrorKind::bad_file_name);
}

TEST(OpenChart, FileOverTheCapIsRefusedBeforeReading) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Sparse: its size says it is over the cap, and it takes no disk space.
  const std::string path = dir.file("huge.sus");
  std::ofstream(path).close();
  ASSERT_EQ(::truncate(path.c_str(), off_t(kMaxChartFileBytes) + 1), 0);
  for (auto opener : {open_chart, open_sus_chart, open_json_chart}) {
    auto score = opener(path);
    ASSERT_FALSE(score);
    EXPECT_EQ(score.error().text, "chart file is larger than 268435456 bytes");
  }
}

struct LineParts {
  std::vector<std::string> parts;
  std::expected<void, IoError> finish;
};

LineParts read_line_parts(const std::string& path, size_t max_bytes, size_t block_bytes) {
  auto file = open_file(path, max_bytes);
  if (!file) return {{}, std::unexpected(file.error())};
  FileLines lines(*file, {}, block_bytes);
  LineParts read;
  for (std::string_view part = lines.next(); !part.empty(); part = lines.next()) read.parts.emplace_back(part);
  read.finish = lines.finish();
  return read;
}

// Parts are the text's whole lines: each ends with its line feed, or holds
// none and ends the text. Lines cross blocks anywhere, carriage returns and
// characters of every length included, and a line longer than a block comes
// whole.
TEST(FileLines, PartsAreTheTextsWholeLines) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("text");
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a",    "#",        "\n",           "\r",
                                           "\r\n", "\xc3\xa9", "\xe3\x80\x80", "\xf0\x9f\x98\x80"};
  std::vector<std::string> contents = {"", "\n", "no feed", std::string(1000, 'x'), std::string(1000, 'x') + "\n"};
  for (int i = 0; i < 200; ++i) {
    std::string content;
    const size_t count = random() % 300;
    for (size_t k = 0; k < count; ++k) content += pieces[random() % pieces.size()];
    contents.push_back(content);
  }
  for (const std::string& content : contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    for (size_t block : {1, 2, 3, 5, 16, 64}) {
      LineParts read = read_line_parts(path, kLimit, block);
      ASSERT_TRUE(read.finish);
      std::string joined;
      for (size_t k = 0; k < read.parts.size(); ++k) {
        const std::string& part = read.parts[k];
        ASSERT_FALSE(part.empty());
        if (part.back() != '\n') {
          EXPECT_EQ(k + 1, read.parts.size());
          EXPECT_EQ(part.find('\n'), std::string::npos);
        }
        joined += part;
      }
      EXPECT_EQ(joined, content) << "block " << block;
    }
  }
}

// Parts end before the first that is not UTF-8. A failure to read the file,
// or its limit, is still reported first, as reading it whole reports them.
TEST(FileLines, EndBeforeTextThatIsNotUtf8) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string good;
  for (int i = 0; i < 100; ++i) good += "line\n";
  const std::string bad = good + "\xff\nmore\n";
  std::ofstream(dir.file("bad"), std::ios::binary) << bad;
  LineParts read = read_line_parts(dir.file("bad"), kLimit, 16);
  std::string joined;
  for (const std::string& part : read.parts) joined += part;
  EXPECT_EQ(joined, good.substr(0, joined.size()));
  ASSERT_FALSE(read.finish);
  EXPECT_EQ(read.finish.error().kind, ErrorKind::not_utf8);

  const std::string over = bad + std::string(kLimit, 'a');
  read = through_fifo(dir.file("fifo"), over, [&] { return read_line_parts(dir.file("fifo"), kLimit, 16); });
  ASSERT_FALSE(read.finish);
  EXPECT_EQ(read.finish.error().kind, ErrorKind::file_too_large);
}

void expect_same_score(const Score& read, const Score& expected) {
  EXPECT_EQ(read.notes, expected.notes);
  EXPECT_EQ(read.links, expected.links);
  EXPECT_EQ(read.active_notes, expected.active_notes);
  EXPECT_EQ(all_events(read), all_events(expected));
  EXPECT_EQ(read.meta.title, expected.meta.title);
}

// A SUS file read block by block gives the score of its whole text, with a
// carriage return and its line feed on either side of a block's end.
TEST(OpenChart, SusFileReadInBlocksGivesTheScoreOfItsText) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::string text = "//" + std::string(kChartBlockBytes - 3, 'x') +
                     "\r\n#TITLE Blocks\r\n#BPM01: 120\r\n#00008: 01\r\n";
  ASSERT_EQ(text[kChartBlockBytes - 1], '\r');
  for (int measure = 0; measure < 8000; ++measure) {
    const std::string number = std::to_string(1000 + measure / 10).substr(1);
    text += "#" + number + "1" + std::to_string(measure % 10) + ": 1" + std::to_string(1 + measure % 6) + "00\r\n";
    if (measure % 7 == 0) text += "#" + number + "5" + std::to_string(measure % 10) + ": 10\r\n";
  }
  text += "#TITLE ignored";
  const std::string path = dir.file("chart.sus");
  std::ofstream(path, std::ios::binary) << text;
  const Score expected = read_sus(text);
  // Lanes 0 and 1 hold markers, which are events.
  ASSERT_GT(expected.notes.size() + event_count(expected), 8000u);
  for (auto opener : {open_chart, open_sus_chart}) {
    auto read = opener(path);
    ASSERT_TRUE(read) << read.error().text;
    expect_same_score(*read, expected);
    EXPECT_EQ(read->meta.title, "Blocks");
  }
}

// JSON is told from SUS by the first character past the white space, even
// when that space runs past a block and a character of it crosses the end
// of one.
TEST(OpenChart, TellsJsonFromSusPastTheFirstBlock) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("chart.txt");
  // U+3000, a white space of three bytes, across the end of the first block.
  const std::string space = std::string(kChartBlockBytes - 1, ' ') + "\xe3\x80\x80" +
                            std::string(kChartBlockBytes, '\n');
  std::ofstream(path, std::ios::binary) << space << "{\"NoteList\": []";
  auto json = open_chart(path);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().kind, ErrorKind::invalid_json);
  // The JSON reader itself takes only ASCII white space.
  EXPECT_EQ(json.error().text, "expected value at line 1 column 65536");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << space << "#TITLE Sus\n";
  auto sus = open_chart(path);
  ASSERT_TRUE(sus) << sus.error().text;
  EXPECT_EQ(sus->meta.title, "Sus");
}

}  // namespace
