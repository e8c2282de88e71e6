#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "chart/open_chart.hpp"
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
    IgnoreSigpipe ignore;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A pipe reports no size: the limit holds while reading.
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
    read = read_text_file(path, kLimit);
    writer.join();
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

}  // namespace
