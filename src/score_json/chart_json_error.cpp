/*
 * Reports a chart-reading failure: a JsonError counts as invalid_json and keeps the reader's
 * message, while the other alternative is not_json_object with a fixed text.
 */
#include "score_json/chart_json_error.hpp"

namespace vorlia {

ErrorKind chart_json_error_kind(const ChartJsonError& error) noexcept {
  return std::holds_alternative<JsonError>(error) ? ErrorKind::invalid_json : ErrorKind::not_json_object;
}

void append_chart_json_error(std::string& out, const ChartJsonError& error) {
  if (const auto* json = std::get_if<JsonError>(&error)) {
    append_json_error(out, *json);
    return;
  }
  out += "expected a JSON object";
}

std::string chart_json_error_text(const ChartJsonError& error) {
  std::string out;
  append_chart_json_error(out, error);
  return out;
}

}  // namespace vorlia
