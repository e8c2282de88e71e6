/*
 * Checks font_files_in, which walks a folder for font files, and is_readable_font_file, which vets
 * one path, against a scratch tree made for each test. The fixture builds the tree, creates files
 * in it and sorts what the walk finds, because the tests compare whole lists.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "raster/font_files.hpp"

namespace vorlia {
namespace {

namespace fs = std::filesystem;

class FontFolder : public testing::Test {
 protected:
  // The process id keeps concurrent test processes apart, and the canonical path lets expected
  // paths compare equal to found ones even when the temporary folder is reached through a link.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorlia-font-files-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    root_ = fs::canonical(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string file(const fs::path& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "font";
    return root_ / relative;
  }

  std::vector<std::string> found() {
    std::vector<std::string> files = font_files_in(root_);
    std::ranges::sort(files);
    return files;
  }

  fs::path root_;
};

// Extensions match in any case and subfolders are searched. A link to a font file counts under its
// own name, while a named pipe with a font extension does not, and neither does the text file.
TEST_F(FontFolder, TakesRegularFontFilesByExtension) {
  const std::string lower = file("a.ttf");
  const std::string upper = file("sub/B.OTF");
  file("readme.txt");
  fs::create_symlink(lower, root_ / "link.ttf");
  ASSERT_EQ(::mkfifo((root_ / "pipe.ttf").c_str(), 0600), 0);
  EXPECT_EQ(found(), (std::vector<std::string>{lower, root_ / "link.ttf", upper}));
}

// A folder link back to the root would loop, and links to /proc and /dev lead into the kernel's
// trees. Only the real file is found, and /proc and /sys give nothing as roots, even when named
// through a link.
TEST_F(FontFolder, NeverFollowsFolderLinksNorEntersTheKernelsTrees) {
  const std::string font = file("real/a.ttf");
  fs::create_directory_symlink(root_, root_ / "real/loop");
  fs::create_directory_symlink("/proc", root_ / "proc");
  fs::create_directory_symlink("/dev", root_ / "dev");
  EXPECT_EQ(found(), std::vector<std::string>{font});
  EXPECT_TRUE(font_files_in("/proc").empty());
  EXPECT_TRUE(font_files_in("/sys/").empty());
  EXPECT_TRUE(font_files_in((root_ / "proc").native()).empty());
}

// A font sits in the root and in each deeper folder; only the first kMaxFontFolderDepth levels,
// counting the root as level 0, are expected.
TEST_F(FontFolder, StopsAtTheDepthLimit) {
  fs::path deep;
  std::vector<std::string> expected;
  for (int level = 0; level < kMaxFontFolderDepth + 3; ++level) {
    const std::string font = file(deep / "f.ttf");
    if (level < kMaxFontFolderDepth) expected.push_back(font);
    deep /= "d";
  }
  std::ranges::sort(expected);
  EXPECT_EQ(found(), expected);
}

TEST(FontFile, OnlyRegularFilesOutsideTheKernelsTrees) {
  EXPECT_FALSE(is_readable_font_file("/proc/kmsg"));
  EXPECT_FALSE(is_readable_font_file("/dev/zero"));
  EXPECT_FALSE(is_readable_font_file("/tmp"));
  EXPECT_FALSE(is_readable_font_file("/no/such/font.ttf"));
  EXPECT_FALSE(is_readable_font_file(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vorlia
