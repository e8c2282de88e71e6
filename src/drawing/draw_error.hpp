#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error/error_kind.hpp"

namespace vorlia {

// Why a score cannot be drawn (chart_too_long, drawing_too_large or
// broken_score); `text` is the message for the caller.
struct DrawError {
  ErrorKind kind;
  std::string text;
};

DrawError too_large_error();

// Far above any real chart; keeps a stray far-away note from making the
// renderer walk billions of bars.
inline constexpr int64_t kMaxDrawingBars = 100'000;
// 256 MiB: about seventy times the largest real chart's document. Drawing
// checks an upper bound of the size against it before it starts.
inline constexpr size_t kMaxDocumentBytes = size_t(1) << 28;

}  // namespace vorlia
