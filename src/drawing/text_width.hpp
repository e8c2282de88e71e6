#pragma once

#include <cstdint>
#include <string_view>

namespace vorlia {

// Pixels that `text` set at `font_size` pixels takes at most in the heavy
// weights the header uses, rounded up. Generous rather than measured: ASCII
// counts as the widest of the usual fallback faces draws it, CJK at one em,
// anything else at 1.375 em, which covers the European alphabets and emoji
// (a few rare signs are wider still). Saturates far beyond any page.
int64_t text_width_bound(std::string_view text, int64_t font_size) noexcept;

}  // namespace vorlia
