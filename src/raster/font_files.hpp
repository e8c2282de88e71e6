#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorlia {

// Font folders are walked here rather than by fontconfig, so that a walk
// ends soon whatever folder it is given: at most this deep below the folder,
// over at most this many entries, giving at most this many font files.
inline constexpr int kMaxFontFolderDepth = 8;
inline constexpr size_t kMaxFontFolderEntries = 20'000;
inline constexpr size_t kMaxFontFolderFiles = 2'000;

// Whether a font file can be read without waiting: a regular file outside
// the kernel's own trees (/proc, /sys, /dev), whose files may block or never end.
bool is_readable_font_file(const std::string& path);

// The font files in a folder and the folders below it, by the limits above;
// folder links are not followed, and the kernel's trees are never entered.
std::vector<std::string> font_files_in(const std::string& folder);

}  // namespace vorlia
