/*
 * Builds DrawingOptions from OptionArguments: each field the arguments give replaces its default,
 * a user style sheet is appended to the default sheet, the asset extension is normalized, and font
 * lists keep only entries that are not blank. The set_ functions replace a whole list, while the
 * add_ functions append one entry.
 */
#include "drawing/options.hpp"

#include <utility>

#include "text/unicode_space.hpp"

namespace vorlia {

namespace {

// Blank means nothing is left after trimming Unicode space, so the empty string counts as blank.
bool blank(std::string_view text) noexcept { return trim_unicode_space(text).empty(); }

void set_non_blank(std::vector<std::string>& list, const std::vector<std::string>& entries) {
  // Clearing first means the list ends up holding only the given non-blank entries, in order, with
  // duplicates kept.
  list.clear();
  for (const std::string& entry : entries)
    if (!blank(entry)) list.push_back(entry);
}

}  // namespace

DrawingOptions build_options(OptionArguments arguments) {
  DrawingOptions options;
  options.skill = arguments.skill;
  options.music_meta = std::move(arguments.music_meta);
  if (arguments.note_host) options.note_host = std::move(*arguments.note_host);
  if (arguments.generator) options.generator = std::move(*arguments.generator);
  // User rules come after the default ones and so win in the cascade.
  if (arguments.style_sheet) {
    options.style_sheet.reserve(options.style_sheet.size() + 1 + arguments.style_sheet->size());
    options.style_sheet.push_back('\n');
    options.style_sheet += *arguments.style_sheet;
  }
  if (arguments.note_asset_extension)
    options.note_asset_extension = normalize_asset_extension(*arguments.note_asset_extension);
  if (arguments.font_paths) set_font_paths(options, *arguments.font_paths);
  if (arguments.font_dirs) set_font_dirs(options, *arguments.font_dirs);
  return options;
}

std::string normalize_asset_extension(std::string_view extension) {
  extension = trim_unicode_space(extension);
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string result(extension);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

void set_font_paths(DrawingOptions& options, const std::vector<std::string>& paths) {
  set_non_blank(options.font_paths, paths);
}

void set_font_dirs(DrawingOptions& options, const std::vector<std::string>& dirs) {
  set_non_blank(options.font_dirs, dirs);
}

void add_font_path(DrawingOptions& options, std::string_view path) {
  if (!blank(path)) options.font_paths.emplace_back(path);
}

void add_font_dir(DrawingOptions& options, std::string_view dir) {
  if (!blank(dir)) options.font_dirs.emplace_back(dir);
}

}  // namespace vorlia
