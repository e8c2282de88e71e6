#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlia {

// Makes font files and folders available to text in raster images.
// Fontconfig keeps application fonts for the whole process, so a path is
// registered once and then serves every later drawing; a path that holds no
// font is skipped.
// The files and folders it could not use are given back: a file that is not
// a regular file outside the kernel's trees, a folder that is not one.
struct SkippedFonts {
  std::vector<std::string_view> files;
  std::vector<std::string_view> folders;
};
SkippedFonts register_fonts(const std::vector<std::string>& paths, const std::vector<std::string>& dirs);

// The font shipped beside the module, in its assets folder
// (vorlia_scores_rs_assets/fonts), for a machine without fonts.
std::string fallback_font_path();

// Registers the fallback font when fontconfig knows no font at all, neither
// the system's nor the caller's, so that Latin text is drawn rather than
// boxes. Decided once, at the first drawing; fonts that the system or the
// caller provides are never joined by it.
void register_fallback_font();

// Brings the calling thread's text layout up to date with the fonts
// registered since it last drew, and gives the generation of the fonts it
// now draws with, which every registration that adds a font moves on.
uint64_t refresh_thread_fonts();

}  // namespace vorlia
