/*
 * Registers font files and folders with fontconfig for the whole process and lets each drawing
 * thread pick up new fonts. register_fonts and register_fallback_font add fonts under
 * registration_lock and advance font_generation whenever fontconfig accepted a file.
 * refresh_thread_fonts compares that counter with the thread's own copy and, when they differ,
 * makes the thread's Pango font map reload from fontconfig, so a thread sees new fonts only after
 * calling it.
 */
#include "raster/fonts.hpp"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>

#include "raster/font_files.hpp"

namespace vorlia {

namespace {

std::mutex registration_lock;
// Keys are 'f' or 'd' before the path, so a file and a folder with the same path are tracked apart
// and each is offered to fontconfig at most once per process.
std::set<std::string> registered;  // guarded by registration_lock
std::atomic<uint64_t> font_generation{0};
thread_local uint64_t thread_generation = 0;

const FcChar8* fc_text(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

}  // namespace

SkippedFonts register_fonts(const std::vector<std::string>& paths, const std::vector<std::string>& dirs) {
  SkippedFonts skipped;
  if (paths.empty() && dirs.empty()) return skipped;
  std::lock_guard lock(registration_lock);
  bool added = false;
  // Fontconfig opens what it is given and would walk a folder without end,
  // so it is given only files that can be read without waiting.
  auto add_file = [&](const std::string& path) {
    if (!registered.insert('f' + path).second) return;
    // The call is written first so it runs even when added is already true; added ends true if
    // fontconfig accepted any file.
    added = FcConfigAppFontAddFile(nullptr, fc_text(path)) == FcTrue || added;
  };
  for (const std::string& path : paths) {
    if (is_readable_font_file(path))
      add_file(path);
    else
      skipped.files.push_back(path);
  }
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
      skipped.folders.push_back(dir);
      continue;
    }
    // A folder is marked only after it passes the directory check above, so one that was missing
    // can be tried again by a later call.
    if (!registered.insert('d' + dir).second) continue;
    for (const std::string& path : font_files_in(dir)) add_file(path);
  }
  // The release store pairs with the acquire load in refresh_thread_fonts, so a thread that sees
  // the new generation also sees fontconfig's added fonts.
  if (added) font_generation.fetch_add(1, std::memory_order_release);
  return skipped;
}

std::string fallback_font_path() {
  Dl_info module{};
  if (::dladdr(reinterpret_cast<const void*>(&fallback_font_path), &module) == 0 || module.dli_fname == nullptr)
    return {};
  std::string path = module.dli_fname;
  const size_t slash = path.rfind('/');
  // Keeps the module's folder up to its last slash; with no slash the whole name goes, leaving the
  // asset path relative.
  path.erase(slash == std::string::npos ? 0 : slash + 1);
  path += "vorlia_scores_rs_assets/fonts/DejaVuSans.ttf";
  return path;
}

void register_fallback_font() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(registration_lock);
    FcConfig* config = FcConfigGetCurrent();
    auto holds_fonts = [&](FcSetName set) {
      const FcFontSet* fonts = FcConfigGetFonts(config, set);
      return fonts != nullptr && fonts->nfont > 0;
    };
    if (config != nullptr && (holds_fonts(FcSetSystem) || holds_fonts(FcSetApplication))) return;
    const std::string path = fallback_font_path();
    if (is_readable_font_file(path) && FcConfigAppFontAddFile(config, fc_text(path)) == FcTrue)
      font_generation.fetch_add(1, std::memory_order_release);
  });
}

uint64_t refresh_thread_fonts() {
  const uint64_t generation = font_generation.load(std::memory_order_acquire);
  if (generation == thread_generation) return generation;
  thread_generation = generation;
  // Each thread has its own default font map, which caches what fontconfig
  // knew when the thread first laid out text.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return generation;
}

}  // namespace vorlia
