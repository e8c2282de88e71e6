#include "raster/font_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vorlia {

namespace {

namespace fs = std::filesystem;

bool is_kernel_tree_path(std::string_view real) {
  for (std::string_view tree : {"/proc", "/sys", "/dev"})
    if (real.starts_with(tree) && (real.size() == tree.size() || real[tree.size()] == '/')) return true;
  return false;
}

bool in_kernel_tree(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  return error || is_kernel_tree_path(real.native());
}

bool has_font_extension(const fs::path& path) {
  std::string extension = path.extension().native();
  std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  for (std::string_view known : {".ttf", ".otf", ".ttc", ".otc", ".pfa", ".pfb", ".pcf", ".bdf", ".woff", ".woff2"})
    if (extension == known) return true;
  return false;
}

}  // namespace

bool is_readable_font_file(const std::string& path) {
  struct stat status{};
  return path.find('\0') == std::string::npos && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         !in_kernel_tree(path);
}

std::vector<std::string> font_files_in(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  if (folder.find('\0') != std::string::npos || !fs::is_directory(folder, error) || in_kernel_tree(folder))
    return files;
  // The walk starts from the real path, so that the kernel's trees are known
  // by name below it; folder links are not followed.
  const fs::path start = fs::canonical(folder, error);
  if (error) return files;
  fs::recursive_directory_iterator walk(start, fs::directory_options::skip_permission_denied, error);
  size_t entries = 0;
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (++entries > kMaxFontFolderEntries) break;
    const fs::directory_entry& entry = *walk;
    std::error_code kind_error;
    if (fs::is_directory(entry.symlink_status(kind_error))) {
      // No link is followed on the way down, so the path is the real one.
      if (walk.depth() + 1 >= kMaxFontFolderDepth || is_kernel_tree_path(entry.path().native()))
        walk.disable_recursion_pending();
      continue;
    }
    // A file, or a link counted by what it leads to.
    if (has_font_extension(entry.path()) && is_readable_font_file(entry.path())) files.push_back(entry.path());
    if (files.size() >= kMaxFontFolderFiles) break;
  }
  return files;
}

}  // namespace vorlia
