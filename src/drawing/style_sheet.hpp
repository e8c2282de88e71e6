#pragma once

#include <string_view>

namespace vorlia {

// The CSS every drawing embeds; user rules are appended after it.
std::string_view default_style_sheet() noexcept;

}  // namespace vorlia
