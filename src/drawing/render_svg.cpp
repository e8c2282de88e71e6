#include "drawing/render_svg.hpp"

#include <algorithm>
#include <limits>

#include "drawing/document_size.hpp"
#include "drawing/element_writer.hpp"
#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "drawing/piece_pool.hpp"
#include "drawing/segment_drawer.hpp"

namespace vorlia {

namespace {

constexpr int kSymbolKinds = 7;

int64_t not_negative(int64_t value) noexcept { return std::max<int64_t>(value, 0); }

// `notes-<kind>-<width>-<side>`: the clip of one part of a width's symbol.
void write_clip_id(ElementWriter& out, int kind, int64_t width, std::string_view side) {
  out.text("notes-").whole(kind).character('-').whole(width).character('-').text(side);
}

// The note art of a kind, an <image> left open for its box.
void start_kind_image(ElementWriter& out, std::string_view host, std::string_view extension, int kind) {
  out.start("image").open_attribute("href");
  append_xml_attribute(out.direct(), host);
  out.text("/notes_").whole(kind).character('.');
  append_xml_attribute(out.direct(), extension);
  out.close_attribute();
}

// A clip of `clip_width` from `x` across a width's symbol.
void write_clip(ElementWriter& out, int kind, int64_t width, std::string_view side, double x, double clip_width,
                double height) {
  out.start("clipPath").open_attribute("id");
  write_clip_id(out, kind, width, side);
  out.close_attribute().end_start();
  out.start("rect").float_attribute("x", x).attribute("y", "0");
  out.float_size_attribute("width", clip_width).float_size_attribute("height", height).end_empty();
  out.close("clipPath");
}

// One part of a width's symbol: the kind's symbol (`href_suffix` names its
// middle) placed at `x` and seen through the side's clip.
void write_part(ElementWriter& out, int kind, int64_t width, std::string_view href_suffix, double x, double use_width,
                double height, std::string_view side) {
  out.start("use").open_attribute("href").text("#notes-").whole(kind).text(href_suffix).close_attribute();
  out.float_attribute("x", x).attribute("y", "0");
  out.float_size_attribute("width", use_width).float_size_attribute("height", height);
  out.open_attribute("clip-path").text("url(#");
  write_clip_id(out, kind, width, side);
  out.character(')').close_attribute().end_empty();
}

// A kind's image and its stretched middle.
void append_kind_symbols(std::string& text, std::string_view host, std::string_view extension, int kind) {
  ElementWriter out(text);
  out.start("symbol").open_attribute("id").text("notes-").whole(kind).close_attribute();
  out.attribute("viewBox", "0 0 112 56").end_start();
  start_kind_image(out, host, extension, kind);
  out.attribute("x", "-3").attribute("y", "-3").attribute("width", "118").attribute("height", "62").end_empty();
  out.close("symbol");
  out.start("symbol").open_attribute("id").text("notes-").whole(kind).text("-middle").close_attribute();
  out.attribute("viewBox", "0 0 134400 56").end_start();
  // Without preserveAspectRatio="none" a viewer keeps the image's aspect
  // ratio and the slice would not stretch at all.
  start_kind_image(out, host, extension, kind);
  out.attribute("x", "-37200").attribute("y", "-3").attribute("width", "141600").attribute("height", "62");
  out.attribute("preserveAspectRatio", "none").end_empty();
  out.close("symbol");
}

// The symbol of a kind at one note width: left cap, middle and right cap
// fitted to the width.
void append_width_symbol(std::string& text, const DrawingOptions& options, int kind, int64_t width) {
  const double note_size = options.note_size;
  const double lane_width = options.lane_width;
  const double box_width = double(width + 1) * lane_width;
  // In the art's 112 by 56 units each cap is 32 wide, the right one from 80.
  const double cap = 32.0 * (note_size / 56.0);
  const double middle = double(width) * lane_width - cap - 2.0;
  const double left = ((box_width - cap) - middle - cap) * 0.5;
  const double right_cut = (note_size / 56.0) * 80.0;
  ElementWriter out(text);
  out.start("symbol").open_attribute("id").text("notes-").whole(kind).character('-').whole(width).close_attribute();
  out.open_attribute("viewBox").text("0 0 ").float_size(box_width).character(' ').float_size(note_size);
  out.close_attribute().end_start();
  write_clip(out, kind, width, "left", 0.0, cap, note_size);
  write_clip(out, kind, width, "middle", 0.0, middle, note_size);
  write_clip(out, kind, width, "right", right_cut, cap, note_size);
  write_part(out, kind, width, "", left, note_size + note_size, note_size, "left");
  write_part(out, kind, width, "-middle", left + cap, (note_size * 1200.0) * 2.0, note_size, "middle");
  write_part(out, kind, width, "", ((left + cap) + middle) + cap - (note_size + note_size), note_size + note_size,
             note_size, "right");
  out.close("symbol");
}

void write_symbols(std::string& out, const DrawingOptions& options) {
  for (int kind = 0; kind < kSymbolKinds; ++kind) {
    append_kind_symbols(out, options.note_host, options.note_asset_extension, kind);
    for (int64_t width = 1; width <= options.lane_count; ++width) append_width_symbol(out, options, kind, width);
  }
}

// The symbols of the last drawing a thread made, and the options they
// depend on. Their float text is most of the work of drawing a small chart,
// and nearly every drawing has the same.
struct LastSymbols {
  bool valid = false;
  int32_t lane_count = 0;
  int32_t lane_width = 0;
  int32_t note_size = 0;
  std::string note_host;
  std::string note_asset_extension;
  std::string text;
};

// Symbols texts past this size are written anew each time rather than kept.
constexpr size_t kKeptSymbolsBytes = size_t(1) << 18;

void append_symbols(std::string& out, const DrawingOptions& options) {
  thread_local LastSymbols last;
  if (last.valid && last.lane_count == options.lane_count && last.lane_width == options.lane_width &&
      last.note_size == options.note_size && last.note_host == options.note_host &&
      last.note_asset_extension == options.note_asset_extension) {
    out += last.text;
    return;
  }
  const size_t start = out.size();
  write_symbols(out, options);
  const std::string_view written = std::string_view(out).substr(start);
  last.valid = false;
  if (written.size() > kKeptSymbolsBytes) {
    last = LastSymbols{};
    return;
  }
  last.text.assign(written);
  last.note_host.assign(options.note_host);
  last.note_asset_extension.assign(options.note_asset_extension);
  last.lane_count = options.lane_count;
  last.lane_width = options.lane_width;
  last.note_size = options.note_size;
  last.valid = true;
}

void append_gradient(std::string& text, std::string_view id) {
  ElementWriter out(text);
  out.start("linearGradient").attribute("id", id);
  out.attribute("x1", "0").attribute("y1", "1").attribute("x2", "0").attribute("y2", "0").end_start();
  out.start("stop").attribute("offset", "0").attribute("stop-color", "var(--color-start)").end_empty();
  out.start("stop").attribute("offset", "1").attribute("stop-color", "var(--color-stop)").end_empty();
  out.close("linearGradient");
}

void append_header(std::string& text, const Score& score, const DrawingOptions& options, const PageLayout& page) {
  const double chart_height = page.chart_height;
  const double margin_y = options.margin_y;
  const int64_t meta_height = options.meta_height;
  const int64_t band = round_even(2.0 * margin_y + chart_height);
  const int64_t text_x = header_text_x(options);
  ElementWriter out(text);
  out.start("rect").attribute("x", "0").attribute("y", "0").whole_attribute("width", not_negative(page.width));
  out.size_attribute("height", chart_height + 2.0 * margin_y).attribute("class", "background").end_empty();
  out.start("rect").attribute("x", "0").whole_attribute("y", band).whole_attribute("width", not_negative(page.width));
  out.size_attribute("height", 2.0 * margin_y + double(meta_height)).attribute("class", "meta").end_empty();
  out.start("line").attribute("x1", "0").whole_attribute("y1", band).whole_attribute("x2", page.width);
  out.whole_attribute("y2", band).attribute("class", "meta-line").end_empty();
  const std::optional<std::string>& jacket = score.meta.jacket;
  out.start("image").escaped_attribute("href", jacket && !jacket->empty() ? std::string_view(*jacket) : kDefaultJacket);
  out.whole_attribute("x", 2 * int64_t(options.margin_x)).integer_attribute("y", 3.0 * margin_y + chart_height);
  out.whole_attribute("width", not_negative(meta_height)).whole_attribute("height", not_negative(meta_height));
  out.end_empty();
  out.start("text").whole_attribute("x", text_x);
  out.integer_attribute("y", 3.0 * margin_y + double(meta_height) + chart_height - 16.0);
  out.attribute("class", "title").end_start().escaped_text(title_text(score.meta)).close("text");
  out.start("text").whole_attribute("x", text_x);
  out.integer_attribute("y", 3.0 * margin_y + double(meta_height) / 3.0 + chart_height - 8.0);
  out.attribute("class", "subtitle").end_start().escaped_text(subtitle_text(score.meta, options)).close("text");
}

// A document in pieces comes in pieces of about this size: small next to a
// large document, few for a real one, and a piece just finished is still in
// a core's own cache.
constexpr uint64_t kPieceBytes = uint64_t(1) << 19;

// The root element's start tag, up to the style sheet's text.
void append_root_start(std::string& text, const PageLayout& page) {
  ElementWriter out(text);
  out.start("svg").attribute("xmlns", "http://www.w3.org/2000/svg");
  out.attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
  out.whole_attribute("width", not_negative(page.width)).whole_attribute("height", not_negative(page.height));
  out.end_start().start("defs").end_start().start("style").end_start();
}

// The start tag of a segment's own <svg>.
void append_segment_start(std::string& text, const Placement& place) {
  ElementWriter out(text);
  out.start("svg").whole_attribute("x", place.x).whole_attribute("y", place.y);
  out.whole_attribute("width", not_negative(place.width)).whole_attribute("height", not_negative(place.height));
  out.end_start();
}

// append_header's constant text and its sixteen numbers.
constexpr uint64_t kHeaderBytes = text_bytes({"<rect x=\"0\" y=\"0\" width=\"",
                                              "\" height=\"",
                                              "\" class=\"background\"/><rect x=\"0\" y=\"",
                                              "\" width=\"",
                                              "\" height=\"",
                                              "\" class=\"meta\"/><line x1=\"0\" y1=\"",
                                              "\" x2=\"",
                                              "\" y2=\"",
                                              "\" class=\"meta-line\"/><image href=\"",
                                              "\" x=\"",
                                              "\" y=\"",
                                              "\" width=\"",
                                              "\" height=\"",
                                              "\"/><text x=\"",
                                              "\" y=\"",
                                              "\" class=\"title\">",
                                              "</text><text x=\"",
                                              "\" y=\"",
                                              "\" class=\"subtitle\">",
                                              "</text>"}) +
                                  16 * kIntegerBytes;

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
  // The page grows to the right only, so the columns keep their places.
  plan.page.width = std::max(plan.page.width,
                             header_page_width(title_text(score.meta), subtitle_text(score.meta, options), options));
  return plan;
}

// Adds the header up to the first segment; false once past the limit.
bool tally_header(SizeTally& tally, const Score& score, const DrawingOptions& options, const PageLayout& page) {
  std::string scratch;
  append_root_start(scratch, page);
  tally.add_bytes(scratch.size());
  // Counted exactly: a style sheet may be large, and growth by the escape
  // factor would refuse sheets that fit.
  tally.add_bytes(text_bytes({"</style>"}) + xml_text_bytes(options.style_sheet));
  scratch.clear();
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
  std::string start_tag;
  for (size_t k = 0; k < plan.segments.size(); ++k) {
    start_tag.clear();
    append_segment_start(start_tag, plan.page.placements[k]);
    tally.add_bytes(start_tag.size() + text_bytes({"</svg>"}));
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
// `piece_bytes`. Each finished piece is measured into `measure` when given.
std::expected<std::vector<std::string>, DrawError> render_document(const Score& score, TimeCaches& caches,
                                                                   const Lyric* lyric, const DrawingOptions& options,
                                                                   uint64_t piece_bytes, SvgPieces* measure) {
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
  auto finish_piece = [&] {
    written += pieces.back().size();
    if (measure != nullptr && !add_utf8_extent(measure->extent, pieces.back())) measure->utf8 = false;
  };
  // `extra`: bytes the piece takes beyond its size, which would otherwise
  // make it grow, and copy itself, while held.
  auto start_piece = [&](uint64_t extra) {
    if (!pieces.empty()) finish_piece();
    const uint64_t left = expected - std::min(written, expected);
    // Room for a segment or more past the piece size before the buffer
    // must grow; the tally keeps `left` below kMaxDocumentBytes.
    pieces.push_back(take_piece(piece_bytes >= left ? left : std::min(left, piece_bytes + piece_bytes / 2 + extra)));
  };
  // The style sheet goes whole into the first piece.
  start_piece(xml_text_bytes(options.style_sheet));
  std::string* out = &pieces.back();
  append_root_start(*out, page);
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
    append_segment_start(*out, page.placements[k]);
    drawer.draw(plan->segments[k], *out);
    *out += "</svg>";
    // The tally keeps this from happening; a wrong count ends here.
    if (written + out->size() > kMaxDocumentBytes) return std::unexpected(too_large_error());
  }
  *out += "</svg>";
  finish_piece();
  return pieces;
}

}  // namespace

std::expected<SvgPieces, DrawError> render_svg_pieces(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                      const DrawingOptions& options) {
  SvgPieces svg;
  auto pieces = render_document(score, caches, lyric, options, kPieceBytes, &svg);
  if (!pieces) return std::unexpected(pieces.error());
  svg.pieces = std::move(*pieces);
  return svg;
}

std::expected<std::string, DrawError> render_svg(const Score& score, TimeCaches& caches, const Lyric* lyric,
                                                 const DrawingOptions& options) {
  auto pieces = render_document(score, caches, lyric, options, std::numeric_limits<uint64_t>::max(), nullptr);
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
