#include "raster/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <atomic>
#include <mutex>
#include <set>

namespace vorlia {

namespace {

std::mutex registration_lock;
std::set<std::string> registered;  // guarded by registration_lock
std::atomic<uint64_t> font_generation{0};
thread_local uint64_t thread_generation = 0;

const FcChar8* fc_text(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

}  // namespace

void register_fonts(const std::vector<std::string>& paths, const std::vector<std::string>& dirs) {
  if (paths.empty() && dirs.empty()) return;
  std::lock_guard lock(registration_lock);
  bool added = false;
  auto add = [&](const std::string& path, char kind, auto&& register_path) {
    std::string key = kind + path;
    if (registered.contains(key)) return;
    registered.insert(std::move(key));
    added = register_path(nullptr, fc_text(path)) == FcTrue || added;
  };
  for (const std::string& path : paths) add(path, 'f', FcConfigAppFontAddFile);
  for (const std::string& dir : dirs) add(dir, 'd', FcConfigAppFontAddDir);
  if (added) font_generation.fetch_add(1, std::memory_order_release);
}

void refresh_thread_fonts() {
  const uint64_t generation = font_generation.load(std::memory_order_acquire);
  if (generation == thread_generation) return;
  thread_generation = generation;
  // Each thread has its own default font map, which caches what fontconfig
  // knew when the thread first laid out text.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
}

}  // namespace vorlia
