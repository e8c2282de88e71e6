#include "drawing/render_svg.hpp"

#include <algorithm>
#include <limits>

#include "drawing/document_size.hpp"
#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "drawing/piece_pool.hpp"
#include "drawing/segment_drawer.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

constexpr int kSymbolKinds = 7;

void append_size(std::string& out, int64_t value) { append_int(out, std::max<int64_t>(value, 0)); }

// A non-negative float text: no negative width or height is ever written.
void append_float_size(std::string& out, double value) { append_float_text(out, value > 0.0 ? value : 0.0); }

void append_symbol_image(std::string& out, std::string_view host, std::string_view extension, int kind,
                         std::string_view geometry) {
  out += "<image href=\"";
  append_xml_attribute(out, host);
  out += "/notes_";
  append_int(out, kind);
  out += '.';
  append_xml_attribute(out, extension);
  out += geometry;
}

void append_clip(std::string& out, int kind, int64_t width, std::string_view side, double x, bool with_x,
                 double clip_width, double height) {
  out += "<clipPath id=\"notes-";
  append_int(out, kind);
  out += '-';
  append_int(out, width);
  out += '-';
  out += side;
  out += "\"><rect x=\"";
  if (with_x)
    append_float_text(out, x);
  else
    out += '0';
  out += "\" y=\"0\" width=\"";
  append_float_size(out, clip_width);
  out += "\" height=\"";
  append_float_size(out, height);
  out += "\"/></clipPath>";
}

void append_part(std::string& out, int kind, int64_t width, std::string_view href_suffix, double x, double use_width,
                 double height, std::string_view side) {
  out += "<use href=\"#notes-";
  append_int(out, kind);
  out += href_suffix;
  out += "\" x=\"";
  append_float_text(out, x);
  out += "\" y=\"0\" width=\"";
  append_float_size(out, use_width);
  out += "\" height=\"";
  append_float_size(out, height);
  out += "\" clip-path=\"url(#notes-";
  append_int(out, kind);
  out += '-';
  append_int(out, width);
  out += '-';
  out += side;
  out += ")\"/>";
}

// A kind's image and its stretched middle.
void append_kind_symbols(std::string& out, std::string_view host, std::string_view extension, int kind) {
  out += "<symbol id=\"notes-";
  append_int(out, kind);
  out += "\" viewBox=\"0 0 112 56\">";
  append_symbol_image(out, host, extension, kind, "\" x=\"-3\" y=\"-3\" width=\"118\" height=\"62\"/>");
  out += "</symbol><symbol id=\"notes-";
  append_int(out, kind);
  out += "-middle\" viewBox=\"0 0 134400 56\">";
  // Without preserveAspectRatio="none" a viewer keeps the image's aspect
  // ratio and the slice would not stretch at all.
  append_symbol_image(out, host, extension, kind,
                      "\" x=\"-37200\" y=\"-3\" width=\"141600\" height=\"62\" preserveAspectRatio=\"none\"/>");
  out += "</symbol>";
}

// The symbol of a kind at one note width: left cap, middle and right cap
// fitted to the width.
void append_width_symbol(std::string& out, const DrawingOptions& options, int kind, int64_t i) {
  const double n = options.note_size;
  const double w = options.lane_width;
  const double x = double(i + 1) * w;
  const double z = 32.0 * (n / 56.0);
  const double m = double(i) * w - z - 2.0;
  const double l = ((x - z) - m - z) * 0.5;
  const double e = (n / 56.0) * 80.0;
  out += "<symbol id=\"notes-";
  append_int(out, kind);
  out += '-';
  append_int(out, i);
  out += "\" viewBox=\"0 0 ";
  append_float_size(out, x);
  out += ' ';
  append_float_size(out, n);
  out += "\">";
  append_clip(out, kind, i, "left", 0.0, false, z, n);
  append_clip(out, kind, i, "middle", 0.0, false, m, n);
  append_clip(out, kind, i, "right", e, true, z, n);
  append_part(out, kind, i, "", l, n + n, n, "left");
  append_part(out, kind, i, "-middle", l + z, (n * 1200.0) * 2.0, n, "middle");
  append_part(out, kind, i, "", ((l + z) + m) + z - (n + n), n + n, n, "right");
  out += "</symbol>";
}

void append_symbols(std::string& out, const DrawingOptions& options) {
  for (int kind = 0; kind < kSymbolKinds; ++kind) {
    append_kind_symbols(out, options.note_host, options.note_asset_extension, kind);
    for (int64_t i = 1; i <= options.lane_count; ++i) append_width_symbol(out, options, kind, i);
  }
}

void append_gradient(std::string& out, std::string_view id) {
  out += "<linearGradient id=\"";
  out += id;
  out += "\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\"><stop offset=\"0\" stop-color=\"var(--color-start)\"/>"
         "<stop offset=\"1\" stop-color=\"var(--color-stop)\"/></linearGradient>";
}

void append_header(std::string& out, const Score& score, const DrawingOptions& options, const PageLayout& page) {
  const double h = page.chart_height;
  const double margin_y = options.margin_y;
  const int64_t meta_height = options.meta_height;
  out += "<rect x=\"0\" y=\"0\" width=\"";
  append_size(out, page.width);
  out += "\" height=\"";
  append_size_text(out, h + 2.0 * margin_y);
  out += "\" class=\"background\"/><rect x=\"0\" y=\"";
  const int64_t band = round_even(2.0 * margin_y + h);
  append_int(out, band);
  out += "\" width=\"";
  append_size(out, page.width);
  out += "\" height=\"";
  append_size_text(out, 2.0 * margin_y + double(meta_height));
  out += "\" class=\"meta\"/><line x1=\"0\" y1=\"";
  append_int(out, band);
  out += "\" x2=\"";
  append_int(out, page.width);
  out += "\" y2=\"";
  append_int(out, band);
  out += "\" class=\"meta-line\"/><image href=\"";
  const std::optional<std::string>& jacket = score.meta.jacket;
  append_escaped_xml(out, jacket && !jacket->empty() ? std::string_view(*jacket) : kDefaultJacket);
  out += "\" x=\"";
  append_int(out, 2 * int64_t(options.margin_x));
  out += "\" y=\"";
  append_integer_text(out, 3.0 * margin_y + h);
  out += "\" width=\"";
  append_size(out, meta_height);
  out += "\" height=\"";
  append_size(out, meta_height);
  out += "\"/><text x=\"";
  const int64_t text_x = meta_height + 4 * int64_t(options.margin_x);
  append_int(out, text_x);
  out += "\" y=\"";
  append_integer_text(out, 3.0 * margin_y + double(meta_height) + h - 16.0);
  out += "\" class=\"title\">";
  append_escaped_xml(out, title_text(score.meta));
  out += "</text><text x=\"";
  append_int(out, text_x);
  out += "\" y=\"";
  append_integer_text(out, 3.0 * margin_y + double(meta_height) / 3.0 + h - 8.0);
  out += "\" class=\"subtitle\">";
  append_escaped_xml(out, subtitle_text(score.meta, options));
  out += "</text>";
}

// A document in pieces comes in pieces of about this size: small next to a
// large document, few for a real one.
constexpr uint64_t kPieceBytes = uint64_t(1) << 20;

constexpr std::string_view kRootStart =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";

// append_header's constant text and its sixteen numbers.
constexpr uint64_t kHeaderBytes =
    text_bytes({"<rect x=\"0\" y=\"0\" width=\"", "\" height=\"", "\" class=\"background\"/><rect x=\"0\" y=\"",
                "\" width=\"", "\" height=\"", "\" class=\"meta\"/><line x1=\"0\" y1=\"", "\" x2=\"", "\" y2=\"",
                "\" class=\"meta-line\"/><image href=\"", "\" x=\"", "\" y=\"", "\" width=\"", "\" height=\"",
                "\"/><text x=\"", "\" y=\"", "\" class=\"title\">", "</text><text x=\"", "\" y=\"",
                "\" class=\"subtitle\">", "</text>"}) +
    16 * kIntegerBytes;

uint64_t size_bytes(int64_t value) noexcept { return integer_bytes(std::max<int64_t>(value, 0)); }

// What every drawing of the score works from.
struct Plan {
  std::vector<Segment> segments;
  std::vector<OverlayMark> marks;
  PageLayout page;
};

std::expected<Plan, DrawError> plan_drawing(const Score& score, TimeCaches& caches, const DrawingOptions& options) {
  if (auto links = check_note_links(score); !links) return std::unexpected(links.error());
  auto segments = segment_bars(score, caches);
  if (!segments) return std::unexpected(segments.error());
  Plan plan{std::move(*segments), overlay_marks(score, caches, options), {}};
  std::vector<double> widths(plan.segments.size(), segment_width(options));
  std::vector<double> heights;
  heights.reserve(plan.segments.size());
  for (Segment segment : plan.segments) heights.push_back(segment_height(score, caches, options, segment));
  plan.page = layout_page(widths, heights, options);
  return plan;
}

// Adds the header up to the first segment; false once past the limit.
bool tally_header(SizeTally& tally, const Score& score, const DrawingOptions& options, const PageLayout& page) {
  tally.add_bytes(kRootStart.size() + size_bytes(page.width) + text_bytes({"\" height=\"", "\"><defs><style>"}) +
                  size_bytes(page.height));
  // Counted exactly: a style sheet may be large, and growth by the escape
  // factor would refuse sheets that fit.
  tally.add_bytes(text_bytes({"</style>"}) + xml_text_bytes(options.style_sheet));
  std::string scratch;
  append_gradient(scratch, "decoration-gradient");
  append_gradient(scratch, "decoration-critical-gradient");
  tally.add_bytes(scratch.size());
  // Every kind's symbols differ only in the kind's one digit.
  scratch.clear();
  append_kind_symbols(scratch, "", "", 0);
  const uint64_t images = 2 * (options.note_host.size() + options.note_asset_extension.size());
  tally.add(ElementSize{scratch.size(), 0, images}, kSymbolKinds);
  uint64_t widths = 0;
  for (int64_t i = 1; i <= options.lane_count; ++i) {
    scratch.clear();
    append_width_symbol(scratch, options, 0, i);
    widths += scratch.size();
    if (widths * kSymbolKinds > kMaxDocumentBytes) return false;
  }
  tally.add(ElementSize{widths, 0, 0}, kSymbolKinds);
  const std::optional<std::string>& jacket = score.meta.jacket;
  const uint64_t jacket_bytes = jacket && !jacket->empty() ? jacket->size() : kDefaultJacket.size();
  tally.add(ElementSize{text_bytes({"</defs>"}) + kHeaderBytes, 0,
                        jacket_bytes + title_text(score.meta).size() + subtitle_text(score.meta, options).size()});
  // The closing tag of the root.
  tally.add_bytes(text_bytes({"</svg>"}));
  return tally.bound() <= kMaxDocumentBytes;
}

std::expected<DocumentSize, DrawError> tally_document(const Score& score, TimeCaches& caches,
                                                      const DrawingOptions& options, const Plan& plan,
                                                      SegmentDrawer& drawer) {
  SizeTally tally(coordinate_digits(score, caches, options, plan.segments));
  if (!tally_header(tally, score, options, plan.page)) return std::unexpected(too_large_error());
  // The grid first, over all segments: it costs nothing per event or note,
  // so an absurd chart is refused before any of that work.
  for (size_t k = 0; k < plan.segments.size(); ++k) {
    const Placement& place = plan.page.placements[k];
    tally.add_bytes(text_bytes({"<svg x=\"", "\" y=\"", "\" width=\"", "\" height=\"", "\">", "</svg>"}) +
                    integer_bytes(place.x) + integer_bytes(place.y) + size_bytes(place.width) +
                    size_bytes(place.height));
    drawer.tally_grid(plan.segments[k], tally);
    if (tally.bound() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  }
  for (Segment segment : plan.segments) {
    drawer.tally_content(segment, tally);
    if (tally.bound() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  }
  return DocumentSize{tally.bound(), tally.typical()};
}

}  // namespace

std::expected<DocumentSize, DrawError> document_size(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                     const DrawingOptions& options) {
  auto plan = plan_drawing(score, caches, options);
  if (!plan) return std::unexpected(plan.error());
  SegmentDrawer drawer(score, caches, lyric, options, plan->marks);
  return tally_document(score, caches, options, *plan, drawer);
}

namespace {

// The document in pieces: a new piece starts once the current one holds
// `piece_bytes`.
std::expected<std::vector<std::string>, DrawError> render_document(const Score& score, TimeCaches& caches,
                                                                   const Lyric* lyric, const DrawingOptions& options,
                                                                   uint64_t piece_bytes) {
  auto plan = plan_drawing(score, caches, options);
  if (!plan) return std::unexpected(plan.error());
  const PageLayout& page = plan->page;
  SegmentDrawer drawer(score, caches, lyric, options, plan->marks);
  auto size = tally_document(score, caches, options, *plan, drawer);
  if (!size) return std::unexpected(size.error());

  // Pieces are sized for what the document typically comes to, not for the
  // bound, which may lie far above it.
  const uint64_t expected = std::min(size->bound, size->typical);
  std::vector<std::string> pieces;
  uint64_t written = 0;
  // `extra`: bytes the piece takes beyond its size, which would otherwise
  // make it grow, and copy itself, while held.
  auto start_piece = [&](uint64_t extra) {
    written += pieces.empty() ? 0 : pieces.back().size();
    const uint64_t left = expected - std::min(written, expected);
    // Room for a segment or more past the piece size before the buffer
    // must grow; the tally keeps `left` below kMaxDocumentBytes.
    pieces.push_back(take_piece(piece_bytes >= left ? left : std::min(left, piece_bytes + piece_bytes / 2 + extra)));
  };
  // The style sheet goes whole into the first piece.
  start_piece(xml_text_bytes(options.style_sheet));
  std::string* out = &pieces.back();
  *out += kRootStart;
  append_size(*out, page.width);
  *out += "\" height=\"";
  append_size(*out, page.height);
  *out += "\"><defs><style>";
  append_xml_text(*out, options.style_sheet);
  *out += "</style>";
  append_gradient(*out, "decoration-gradient");
  append_gradient(*out, "decoration-critical-gradient");
  append_symbols(*out, options);
  *out += "</defs>";
  append_header(*out, score, options, page);

  for (size_t k = 0; k < plan->segments.size(); ++k) {
    if (out->size() >= piece_bytes) {
      start_piece(0);
      out = &pieces.back();
    }
    const Placement& place = page.placements[k];
    *out += "<svg x=\"";
    append_int(*out, place.x);
    *out += "\" y=\"";
    append_int(*out, place.y);
    *out += "\" width=\"";
    append_size(*out, place.width);
    *out += "\" height=\"";
    append_size(*out, place.height);
    *out += "\">";
    drawer.draw(plan->segments[k], *out);
    *out += "</svg>";
    // The tally keeps this from happening; a wrong count ends here.
    if (written + out->size() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  }
  *out += "</svg>";
  return pieces;
}

}  // namespace

std::expected<std::vector<std::string>, DrawError> render_svg_pieces(const Score& score, TimeCaches& caches,
                                                                     const Lyric* lyric,
                                                                     const DrawingOptions& options) {
  return render_document(score, caches, lyric, options, kPieceBytes);
}

std::expected<std::string, DrawError> render_svg(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                 const DrawingOptions& options) {
  auto pieces = render_document(score, caches, lyric, options, std::numeric_limits<uint64_t>::max());
  if (!pieces) return std::unexpected(pieces.error());
  return std::move(pieces->front());
}

std::expected<DrawnSegment, DrawError> draw_segment(const DrawingOptions& options, const Score& score,
                                                    TimeCaches& caches, const Lyric* lyric, Segment segment) {
  if (auto links = check_note_links(score); !links) return std::unexpected(links.error());
  SegmentDrawer drawer(score, caches, lyric, options, options.marks);
  SizeTally tally(coordinate_digits(score, caches, options, std::span(&segment, 1)));
  drawer.tally_grid(segment, tally);
  if (tally.bound() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  drawer.tally_content(segment, tally);
  if (tally.bound() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  DrawnSegment drawn;
  drawn.content.reserve(std::min(tally.bound(), tally.typical()));
  drawer.draw(segment, drawn.content);
  drawn.width = segment_width(options);
  drawn.height = segment_height(score, caches, options, segment);
  return drawn;
}

}  // namespace vorlia
