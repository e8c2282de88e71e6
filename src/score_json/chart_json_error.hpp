#pragma once

#include <string>
#include <variant>

#include "error/error_kind.hpp"
#include "json/json_reader.hpp"

namespace vorlia {

// The document's top level is not a JSON object.
struct ExpectedJsonObject {
  friend bool operator==(ExpectedJsonObject, ExpectedJsonObject) = default;
};

using ChartJsonError = std::variant<JsonError, ExpectedJsonObject>;

// invalid_json or not_json_object.
ErrorKind chart_json_error_kind(const ChartJsonError& error) noexcept;
// The JSON reader's message, or "expected a JSON object".
void append_chart_json_error(std::string& out, const ChartJsonError& error);
std::string chart_json_error_text(const ChartJsonError& error);

}  // namespace vorlia
