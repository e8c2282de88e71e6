#pragma once

#include <string_view>

namespace vorlia {

// Unicode White_Space, decoded from UTF-8. Invalid sequences are never space.
bool is_unicode_space(char32_t c) noexcept;

// Strips leading and trailing Unicode white space from UTF-8 text.
std::string_view trim_unicode_space(std::string_view text) noexcept;
std::string_view trim_unicode_space_start(std::string_view text) noexcept;

}  // namespace vorlia
