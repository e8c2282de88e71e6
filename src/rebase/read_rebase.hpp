#pragma once

#include <expected>
#include <string_view>

#include "json/json_reader.hpp"
#include "rebase/rebase.hpp"

namespace vorlia {

// Reads a rebase document. Values of unexpected types count as absent and a
// top level that is not an object gives an empty rebase; only text that is
// not JSON fails, with the JSON reader's error (displayed by json_error_text).
std::expected<Rebase, JsonError> read_rebase(std::string_view text);

}  // namespace vorlia
