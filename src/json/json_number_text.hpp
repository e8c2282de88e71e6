#pragma once

#include <string>

#include "json/json_value.hpp"

namespace vorlia {

// The text form of a number: integers as their decimal digits; other values
// as the shortest decimal text that reads back as the same double, without
// an exponent and without a fraction part for whole values (2.0 gives 2,
// 1e21 gives 1000000000000000000000, 0.1 gives 0.1).
void append_json_double(std::string& out, double value);
// Writes nothing unless the value is a number.
void append_json_number(std::string& out, JsonValue number);

}  // namespace vorlia
