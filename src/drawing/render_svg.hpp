#pragma once

#include <expected>
#include <string>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "lyric/lyric.hpp"
#include "score/score.hpp"

namespace vorlia {

/// The SVG document of a score. The score changes only in its seconds cache;
/// the options are not changed (the overlay goes to a copy of `marks`).
/// Refused before anything is drawn when an upper bound of its size passes
/// kMaxDocumentBytes.
std::expected<std::string, DrawError> render_svg(Score& score, const Lyric* lyric, const DrawingOptions& options);

/// The same document in pieces of about a megabyte, in order: a caller that
/// converts it can free each piece as it goes and never hold it twice.
std::expected<std::vector<std::string>, DrawError> render_svg_pieces(Score& score, const Lyric* lyric,
                                                                     const DrawingOptions& options);

/// Bytes of the document render_svg gives: `bound` is never below its real
/// size, `typical` is near it for real charts. Counted element by element
/// without drawing; refused as render_svg refuses, a bound past
/// kMaxDocumentBytes included.
struct DocumentSize {
  uint64_t bound = 0;
  uint64_t typical = 0;
};
std::expected<DocumentSize, DrawError> document_size(Score& score, const Lyric* lyric, const DrawingOptions& options);

/// `options.marks` followed, when `options.skill` is set, by the fever and
/// skill marks of the score's events.
std::vector<OverlayMark> overlay_marks(Score& score, const DrawingOptions& options);

struct DrawnSegment {
  std::string content;
  double width = 0.0;
  double height = 0.0;
};

/// One segment drawn on its own, with the options' own marks.
std::expected<DrawnSegment, DrawError> draw_segment(const DrawingOptions& options, Score& score, const Lyric* lyric,
                                                    Segment segment);

/// Title and artist joined by " - ", or "Untitled".
std::string title_text(const Meta& meta);
/// Difficulty (upper case, left out when zero), play level and the credit.
std::string subtitle_text(const Meta& meta, const DrawingOptions& options);

inline constexpr std::string_view kDefaultJacket =
    "https://assets.vorlia.example/vorlia-jp-assets/thumbnail/chara_rip/res009_no021_normal.png";

}  // namespace vorlia
