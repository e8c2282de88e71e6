#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "score/score.hpp"

namespace vorlia {

// A metadata name and the Meta field it sets: text or number.
struct MetaName {
  std::string_view name;
  std::optional<std::string> Meta::* text = nullptr;
  std::optional<double> Meta::* number = nullptr;
};

inline constexpr std::array<MetaName, 15> kMetaNames = {{
    {"title", &Meta::title},
    {"subtitle", &Meta::subtitle},
    {"artist", &Meta::artist},
    {"genre", &Meta::genre},
    {"designer", &Meta::designer},
    {"difficulty", &Meta::difficulty},
    {"playlevel", &Meta::playlevel},
    {"songid", &Meta::songid},
    {"wave", &Meta::wave},
    {"waveoffset", &Meta::waveoffset},
    {"jacket", &Meta::jacket},
    {"background", &Meta::background},
    {"movie", &Meta::movie},
    {"movieoffset", nullptr, &Meta::movieoffset},
    {"basebpm", nullptr, &Meta::basebpm},
}};

// The entry whose name `key` is after full Unicode lower-casing, or null.
const MetaName* find_meta_name(std::string_view key);

// A header with one of the fifteen metadata names (compared after full
// Unicode lower-casing) and its value as given (no unquoting): a Meta with
// that field set, or with no field set when a number field does not read.
// Nothing for any other name.
std::optional<Meta> header_meta(std::string_view name, std::string_view value);

}  // namespace vorlia
