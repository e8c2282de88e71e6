#pragma once

#include <cstdint>
#include <string_view>

namespace vorlia {

// The CSS every drawing embeds; user rules are appended after it.
std::string_view default_style_sheet() noexcept;

// The font sizes in pixels the default sheet gives the header's title and
// subtitle; the page is made wide enough for them.
int64_t default_title_font_size() noexcept;
int64_t default_subtitle_font_size() noexcept;

}  // namespace vorlia
