#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorlia {

// The note symbols, by the number in their ids and in their image names.
enum class SymbolKind : uint8_t {
  critical = 0,        // critical tap, flick, slide start or slide end
  slide = 1,           // slide start, or slide end without a flick
  tap = 2,             // tap
  flick = 3,           // flick, or slide end with a flick
  trace = 4,           // trace tap or trace slide point
  critical_trace = 5,  // critical trace of any kind
  trace_flick = 6,     // trace flick
};

// Every image name a drawing refers to below `note_host`, without the
// extension: the seven note kinds, the flick arrows (critical or not, sizes
// 01 to 06, straight or diagonal), the trace marks and the relay diamonds.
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
