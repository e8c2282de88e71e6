#pragma once

#include <array>
#include <string_view>

namespace vorlia {

/// Every image name a drawing refers to below `note_host`, without the
/// extension: the seven note kinds, the flick arrows (critical or not, sizes
/// 01 to 06, straight or diagonal), the trace marks and the relay diamonds.
inline constexpr std::array<std::string_view, 36> kNoteImageNames = {
    "notes_0",
    "notes_1",
    "notes_2",
    "notes_3",
    "notes_4",
    "notes_5",
    "notes_6",
    "notes_flick_arrow_01",
    "notes_flick_arrow_02",
    "notes_flick_arrow_03",
    "notes_flick_arrow_04",
    "notes_flick_arrow_05",
    "notes_flick_arrow_06",
    "notes_flick_arrow_01_diagonal",
    "notes_flick_arrow_02_diagonal",
    "notes_flick_arrow_03_diagonal",
    "notes_flick_arrow_04_diagonal",
    "notes_flick_arrow_05_diagonal",
    "notes_flick_arrow_06_diagonal",
    "notes_flick_arrow_crtcl_01",
    "notes_flick_arrow_crtcl_02",
    "notes_flick_arrow_crtcl_03",
    "notes_flick_arrow_crtcl_04",
    "notes_flick_arrow_crtcl_05",
    "notes_flick_arrow_crtcl_06",
    "notes_flick_arrow_crtcl_01_diagonal",
    "notes_flick_arrow_crtcl_02_diagonal",
    "notes_flick_arrow_crtcl_03_diagonal",
    "notes_flick_arrow_crtcl_04_diagonal",
    "notes_flick_arrow_crtcl_05_diagonal",
    "notes_flick_arrow_crtcl_06_diagonal",
    "notes_friction_among_long",
    "notes_friction_among_flick",
    "notes_friction_among_crtcl",
    "notes_long_among",
    "notes_long_among_crtcl",
};

}  // namespace vorlia
