#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "error/error_kind.hpp"
#include "score/score.hpp"

namespace vorlia {

// The most bytes a chart file may hold: far above any real chart, low enough
// that a huge or endless file (a device, a pipe) cannot exhaust memory.
inline constexpr size_t kMaxChartFileBytes = size_t{256} << 20;

// A SUS file is read this much at a time, each block's lines as it comes:
// its text stays in cache from the read to the reader, and is never held
// whole. A chart JSON document is read whole.
inline constexpr size_t kChartBlockBytes = size_t{64} << 10;

// A failure to read a chart, carried by its kind and display text (an
// input/output failure's or the chart JSON reader's message), and the
// system's error number when the system reported it.
struct ChartError {
  ErrorKind kind;
  std::string text;
  int os_code = 0;
};

// True when the first character after Unicode white space is "{" or "[".
bool looks_like_json(std::string_view text) noexcept;

// Reads a chart JSON document into a score, or the reader's error text.
std::expected<Score, ChartError> chart_from_json(std::string_view text);

// Reads the file; the chart JSON reader is used for a ".json" extension (in any
// letter case) or content that looks like JSON, the SUS reader otherwise. A file
// over kMaxChartFileBytes fails with "chart file is larger than 268435456 bytes".
std::expected<Score, ChartError> open_chart(const std::string& path);
std::expected<Score, ChartError> open_sus_chart(const std::string& path);
std::expected<Score, ChartError> open_json_chart(const std::string& path);

}  // namespace vorlia
