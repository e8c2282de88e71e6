#include "chart/open_chart.hpp"

#include "score/read_sus.hpp"
#include "score_json/chart_json_error.hpp"
#include "score_json/read_chart_json.hpp"
#include "text/append_number.hpp"
#include "text/file_lines.hpp"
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

// An input/output failure of a chart file, the limit named as a chart's.
ChartError chart_read_error(IoError error) {
  if (error.kind != ErrorKind::file_too_large) return chart_error(std::move(error));
  ChartError limit{ErrorKind::file_too_large, "chart file is larger than "};
  append_unsigned(limit.text, kMaxChartFileBytes);
  limit.text += " bytes";
  return limit;
}

std::expected<OpenFile, ChartError> open_chart_file(const std::string& path) {
  auto file = open_file(path, kMaxChartFileBytes);
  if (!file) return std::unexpected(chart_read_error(std::move(file.error())));
  return std::move(*file);
}

// The SUS reader's parts, taken from the file's lines.
class SusFileParts final : public SusTextParts {
 public:
  explicit SusFileParts(FileLines& lines) : lines_(lines) {}
  std::string_view next() override { return lines_.next(); }

 private:
  FileLines& lines_;
};

// SUS lines are read as UTF-8 without a check of their own: each block of
// the file is checked as it comes. `start`: what is already read of it.
std::expected<Score, ChartError> sus_from_file(OpenFile& file, std::string start) {
  FileLines lines(file, std::move(start), kChartBlockBytes);
  SusFileParts parts(lines);
  Score score = read_sus(parts);
  if (auto read = lines.finish(); !read) return std::unexpected(chart_read_error(std::move(read.error())));
  return score;
}

// The JSON reader takes the document whole, and accepts valid UTF-8 only,
// so the file is checked only when the reader refuses it, for the error that
// the check would have given first.
std::expected<Score, ChartError> json_from_file(OpenFile& file, std::string start) {
  std::string bytes = std::move(start);
  if (auto read = read_rest(file, bytes); !read) return std::unexpected(chart_read_error(std::move(read.error())));
  auto score = chart_from_json(bytes);
  if (!score && !is_valid_utf8(bytes)) return std::unexpected(chart_error(not_utf8_error()));
  return score;
}

// The start of a file, read until its first character past the white space
// is there whole (a character takes at most four bytes), or to its end.
std::expected<std::string, ChartError> read_start(OpenFile& file) {
  std::string start;
  size_t space = 0;
  for (;;) {
    space = start.size() - trim_unicode_space_start(std::string_view(start).substr(space)).size();
    if (start.size() - space >= 4) return start;
    auto count = read_more(file, start, kChartBlockBytes);
    if (!count) return std::unexpected(chart_read_error(std::move(count.error())));
    if (*count == 0) return start;
  }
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
  auto file = open_chart_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  if (has_json_extension(path)) return json_from_file(*file, {});
  auto start = read_start(*file);
  if (!start) return std::unexpected(std::move(start.error()));
  if (looks_like_json(*start)) return json_from_file(*file, std::move(*start));
  return sus_from_file(*file, std::move(*start));
}

std::expected<Score, ChartError> open_sus_chart(const std::string& path) {
  auto file = open_chart_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return sus_from_file(*file, {});
}

std::expected<Score, ChartError> open_json_chart(const std::string& path) {
  auto file = open_chart_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return json_from_file(*file, {});
}

}  // namespace vorlia
