#include "drawing/render_svg.hpp"

#include <algorithm>

#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "drawing/segment_drawer.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

constexpr size_t kDocumentCapacity = 65536;
constexpr int kSymbolKinds = 7;

void append_size(std::string& out, int64_t value) { append_int(out, std::max<int64_t>(value, 0)); }

// A non-negative float text: no negative width or height is ever written.
void append_float_size(std::string& out, double value) { append_float_text(out, value > 0.0 ? value : 0.0); }

void append_symbol_image(std::string& out, const DrawingOptions& options, int kind, std::string_view geometry) {
  out += "<image href=\"";
  append_xml_attribute(out, options.note_host);
  out += "/notes_";
  append_int(out, kind);
  out += '.';
  append_xml_attribute(out, options.note_asset_extension);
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

// Each kind's image, its stretched middle, and one symbol per note width:
// left cap, middle and right cap fitted to the width.
void append_symbols(std::string& out, const DrawingOptions& options) {
  const double n = options.note_size;
  const double w = options.lane_width;
  for (int kind = 0; kind < kSymbolKinds; ++kind) {
    out += "<symbol id=\"notes-";
    append_int(out, kind);
    out += "\" viewBox=\"0 0 112 56\">";
    append_symbol_image(out, options, kind, "\" x=\"-3\" y=\"-3\" width=\"118\" height=\"62\"/>");
    out += "</symbol><symbol id=\"notes-";
    append_int(out, kind);
    out += "-middle\" viewBox=\"0 0 134400 56\">";
    // Without preserveAspectRatio="none" a viewer keeps the image's aspect
    // ratio and the slice would not stretch at all.
    append_symbol_image(out, options, kind,
                        "\" x=\"-37200\" y=\"-3\" width=\"141600\" height=\"62\" preserveAspectRatio=\"none\"/>");
    out += "</symbol>";
    for (int64_t i = 1; i <= options.lane_count; ++i) {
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

}  // namespace

std::expected<std::string, DrawError> render_svg(Score& score, const Lyric* lyric, const DrawingOptions& options) {
  if (auto links = check_note_links(score); !links) return std::unexpected(links.error());
  auto segments = segment_bars(score);
  if (!segments) return std::unexpected(segments.error());
  if (auto size = check_grid_size(score, options, *segments, 0); !size) return std::unexpected(size.error());
  const std::vector<OverlayMark> marks = overlay_marks(score, options);

  const double width = segment_width(options);
  std::vector<double> widths(segments->size(), width);
  std::vector<double> heights;
  heights.reserve(segments->size());
  for (Segment segment : *segments) heights.push_back(segment_height(score, options, segment));
  const PageLayout page = layout_page(widths, heights, options);

  std::string out;
  out.reserve(kDocumentCapacity);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
  append_size(out, page.width);
  out += "\" height=\"";
  append_size(out, page.height);
  out += "\"><defs><style>";
  append_xml_text(out, options.style_sheet);
  out += "</style>";
  append_gradient(out, "decoration-gradient");
  append_gradient(out, "decoration-critical-gradient");
  append_symbols(out, options);
  out += "</defs>";
  append_header(out, score, options, page);

  SegmentDrawer drawer(score, lyric, options, marks);
  if (auto size = drawer.check_slide_size(*segments, out.size()); !size) return std::unexpected(size.error());
  for (size_t k = 0; k < segments->size(); ++k) {
    const Placement& place = page.placements[k];
    out += "<svg x=\"";
    append_int(out, place.x);
    out += "\" y=\"";
    append_int(out, place.y);
    out += "\" width=\"";
    append_size(out, place.width);
    out += "\" height=\"";
    append_size(out, place.height);
    out += "\">";
    if (auto drawn = drawer.draw((*segments)[k], out); !drawn) return std::unexpected(drawn.error());
    out += "</svg>";
  }
  out += "</svg>";
  return out;
}

std::expected<DrawnSegment, DrawError> draw_segment(const DrawingOptions& options, Score& score, const Lyric* lyric,
                                                    Segment segment) {
  if (auto links = check_note_links(score); !links) return std::unexpected(links.error());
  if (auto size = check_grid_size(score, options, std::span(&segment, 1), 0); !size)
    return std::unexpected(size.error());
  DrawnSegment drawn;
  SegmentDrawer drawer(score, lyric, options, options.marks);
  if (auto size = drawer.check_slide_size(std::span(&segment, 1), 0); !size) return std::unexpected(size.error());
  if (auto done = drawer.draw(segment, drawn.content); !done) return std::unexpected(done.error());
  drawn.width = segment_width(options);
  drawn.height = segment_height(score, options, segment);
  return drawn;
}

}  // namespace vorlia
