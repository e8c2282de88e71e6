#pragma once

#include <string>
#include <string_view>

namespace vorlia {

// Full Unicode upper-case mapping of UTF-8 text ("ß" becomes "SS"); bytes
// that are not UTF-8 are kept as they are.
std::string to_upper_case(std::string_view text);

}  // namespace vorlia
