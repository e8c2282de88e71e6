#pragma once

#include <string>
#include <vector>

namespace vorlia {

// Makes font files and folders available to text in raster images.
// Fontconfig keeps application fonts for the whole process, so a path is
// registered once and then serves every later drawing; a path that holds no
// font is skipped.
void register_fonts(const std::vector<std::string>& paths, const std::vector<std::string>& dirs);

// Brings the calling thread's text layout up to date with the fonts
// registered since it last drew.
void refresh_thread_fonts();

}  // namespace vorlia
