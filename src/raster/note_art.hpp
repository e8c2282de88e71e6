#pragma once

#include <string_view>

namespace vorlia {

// The built-in SVG art for a note image name (without extension), or an
// empty text for a name the drawing never uses.
std::string_view builtin_note_art(std::string_view name) noexcept;

}  // namespace vorlia
