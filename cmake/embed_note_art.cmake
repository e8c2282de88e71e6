# Writes OUTPUT: a C++ source that holds every SVG file of ART_DIR as a raw
# string, looked up by file name without extension.
file(GLOB art_files "${ART_DIR}/*.svg")
list(SORT art_files)
set(entries "")
foreach(art ${art_files})
  get_filename_component(name "${art}" NAME_WE)
  file(READ "${art}" text)
  string(APPEND entries "    {\"${name}\", R\"vorlia_art(${text})vorlia_art\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the note art files at build time.
#include \"raster/note_art.hpp\"

#include <utility>

namespace vorlia {

namespace {

constexpr std::pair<std::string_view, std::string_view> kArt[] = {
${entries}};

}  // namespace

std::string_view builtin_note_art(std::string_view name) noexcept {
  for (auto [art_name, art] : kArt)
    if (art_name == name) return art;
  return {};
}

}  // namespace vorlia
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
