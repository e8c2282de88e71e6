#include "chart/open_chart.hpp"

#include "score/read_sus.hpp"
#include "score_json/chart_json_error.hpp"
#include "score_json/read_chart_json.hpp"
#include "text/append_number.hpp"
#include "text/read_file.hpp"
#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace vorlia {

namespace {

// The extension of the last path component: the text after its last ".",
// unless that "." starts the component or the component is "..".
bool has_json_extension(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return false;
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  if (extension.size() != 4) return false;
  constexpr std::string_view json = "json";
  for (size_t i = 0; i < 4; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != json[i]) return false;
  }
  return true;
}

ChartError chart_error(IoError error) { return ChartError{error.kind, std::move(error.text), error.os_code}; }

std::expected<std::string, ChartError> read_chart_bytes(const std::string& path) {
  auto bytes = read_file_bytes(path, kMaxChartFileBytes);
  if (!bytes && bytes.error().kind == ErrorKind::file_too_large) {
    ChartError error{ErrorKind::file_too_large, "chart file is larger than "};
    append_unsigned(error.text, kMaxChartFileBytes);
    error.text += " bytes";
    return std::unexpected(std::move(error));
  }
  if (!bytes) return std::unexpected(chart_error(std::move(bytes.error())));
  return std::move(*bytes);
}

// SUS lines are read as UTF-8 without a check of their own: the file is
// checked first.
std::expected<Score, ChartError> chart_from_sus_file(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::unexpected(chart_error(not_utf8_error()));
  return read_sus(bytes);
}

// The JSON reader accepts valid UTF-8 only, so the file is checked only when
// the reader refuses it, for the error that the check would have given first.
std::expected<Score, ChartError> chart_from_json_file(std::string_view bytes) {
  auto score = chart_from_json(bytes);
  if (!score && !is_valid_utf8(bytes)) return std::unexpected(chart_error(not_utf8_error()));
  return score;
}

}  // namespace

bool looks_like_json(std::string_view text) noexcept {
  text = trim_unicode_space_start(text);
  return !text.empty() && (text.front() == '{' || text.front() == '[');
}

std::expected<Score, ChartError> chart_from_json(std::string_view text) {
  auto score = read_chart_json(text);
  if (!score) {
    return std::unexpected(ChartError{chart_json_error_kind(score.error()), chart_json_error_text(score.error())});
  }
  return std::move(*score);
}

std::expected<Score, ChartError> open_chart(const std::string& path) {
  auto bytes = read_chart_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (has_json_extension(path) || looks_like_json(*bytes)) return chart_from_json_file(*bytes);
  return chart_from_sus_file(*bytes);
}

std::expected<Score, ChartError> open_sus_chart(const std::string& path) {
  auto bytes = read_chart_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return chart_from_sus_file(*bytes);
}

std::expected<Score, ChartError> open_json_chart(const std::string& path) {
  auto bytes = read_chart_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return chart_from_json_file(*bytes);
}

}  // namespace vorlia
