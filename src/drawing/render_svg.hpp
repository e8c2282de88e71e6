#pragma once

#include <expected>
#include <string>
#include <vector>

#include "drawing/draw_error.hpp"
#include "drawing/layout.hpp"
#include "drawing/options.hpp"
#include "lyric/lyric.hpp"
#include "score/score.hpp"
#include "score/timeline.hpp"
#include "text/utf8.hpp"

namespace vorlia {

// The SVG document of a score. Only `caches`, the score's own (see
// TimeCaches), change: a score drawn again with them is drawn faster.
// Refused before anything is drawn when an upper bound of its size passes
// kMaxDocumentBytes.
std::expected<std::string, DrawError> render_svg(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                 const DrawingOptions& options);

// A document in pieces, in order, and what its text decodes to: each piece
// is measured as it is finished, while it is still in cache, so that a
// caller can size what it converts the document into without reading it
// once more. `utf8` is false when a piece is not UTF-8, a fault.
struct SvgPieces {
  std::vector<std::string> pieces;
  Utf8Extent extent;
  bool utf8 = true;
};

// The same document in pieces of about half a megabyte: a caller that
// converts it can free each piece as it goes and never hold it twice.
std::expected<SvgPieces, DrawError> render_svg_pieces(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                      const DrawingOptions& options);

// Bytes of the document render_svg gives: `bound` is never below its real
// size, `typical` is near it for real charts. Counted element by element
// without drawing; refused as render_svg refuses, a bound past
// kMaxDocumentBytes included.
struct DocumentSize {
  uint64_t bound = 0;
  uint64_t typical = 0;
};
std::expected<DocumentSize, DrawError> document_size(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                     const DrawingOptions& options);

// `options.marks` followed, when `options.skill` is set, by the fever and
// skill marks of the score's events.
std::vector<OverlayMark> overlay_marks(const Score& score, TimeCaches& caches, const DrawingOptions& options);

struct DrawnSegment {
  std::string content;
  double width = 0.0;
  double height = 0.0;
};

// One segment drawn on its own, with the options' own marks.
std::expected<DrawnSegment, DrawError> draw_segment(const DrawingOptions& options, const Score& score,
                                                    TimeCaches& caches, const Lyric* lyric, Segment segment);

// Title and artist joined by " - ", or "Untitled".
std::string title_text(const Meta& meta);
// Difficulty (upper case, left out when zero), play level and the credit.
std::string subtitle_text(const Meta& meta, const DrawingOptions& options);

inline constexpr std::string_view kDefaultJacket =
    "https://assets.vorlia.example/vorlia-jp-assets/thumbnail/chara_rip/res009_no021_normal.png";

}  // namespace vorlia
