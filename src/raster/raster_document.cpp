/*
 * Rewrites a drawing's SVG text into the form it is rasterised from, and cuts it into pieces that
 * are drawn one at a time. image_addresses lists the distinct image addresses. raster_document
 * takes those addresses with an optional SymbolImage at each position. For every loaded image it
 * puts two symbols into the defs and turns each image element into a use of one; elements with no
 * loaded image are dropped. It also moves clipped uses into translated groups, rewrites
 * transform-origin, and fills the two decoration gradients' var() colours from the style sheet.
 * document_parts splits the result into standalone documents that each repeat the definitions. All
 * of this is text search for the exact spellings the drawing writes, not XML parsing.
 */
#include "raster/raster_document.hpp"

#include <charconv>
#include <unordered_map>

#include "drawing/escape_xml.hpp"
#include "drawing/number_text.hpp"
#include "raster/xml_text.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

// Only image elements written exactly this way, with href first, are found.
constexpr std::string_view kImageStart = "<image href=\"";
// As the last attribute, marks a stretched image; it moves from the element to the symbol's
// "-stretched" variant.
constexpr std::string_view kStretched = " preserveAspectRatio=\"none\"";
constexpr std::string_view kSymbolPrefix = "vorlia-raster-image-";
constexpr std::string_view kGradients[] = {"decoration-gradient", "decoration-critical-gradient"};

// Offsets into the searched text; the views point into that text.
struct ImageElement {
  size_t begin;  // at "<image"
  size_t end;    // after "/>"
  std::string_view address;
  std::string_view attributes;  // between the address's closing quote and "/>"
};

// With no closing quote after the address, or no "/>" after it, the result is nullopt and the scan
// ends.
std::optional<ImageElement> next_image(std::string_view svg, size_t from) {
  size_t begin = svg.find(kImageStart, from);
  if (begin == std::string_view::npos) return std::nullopt;
  size_t address = begin + kImageStart.size();
  size_t quote = svg.find('"', address);
  size_t close = quote == std::string_view::npos ? quote : svg.find("/>", quote);
  if (close == std::string_view::npos) return std::nullopt;
  return ImageElement{begin, close + 2, svg.substr(address, quote - address), svg.substr(quote + 1, close - quote - 1)};
}

// The viewBox equals the image's size, so a use's width and height scale the image, keeping its
// shape unless the symbol is the stretched one. An image shown many times has its href in the
// document only twice.
void append_symbol(std::string& out, size_t index, const SymbolImage& image, bool stretched) {
  out += "<symbol id=\"";
  out += kSymbolPrefix;
  append_int(out, int64_t(index));
  if (stretched) out += "-stretched";
  out += "\" viewBox=\"0 0 ";
  append_float_text(out, image.width);
  out += ' ';
  append_float_text(out, image.height);
  out += '"';
  if (stretched) out += kStretched;
  out += "><image href=\"";
  append_xml_attribute(out, image.href);
  out += "\" width=\"";
  append_float_text(out, image.width);
  out += "\" height=\"";
  append_float_text(out, image.height);
  out += "\"/></symbol>";
}

// The stop colours of the two decoration gradients, taken from the style sheet.
void resolve_gradient_colours(std::string& document) {
  size_t style_begin = document.find("<style>");
  size_t style_end = document.find("</style>");
  if (style_begin == std::string::npos || style_end == std::string::npos || style_end < style_begin) return;
  // Only the first style element is read; 7 is the length of "<style>". Its text is unescaped
  // before it is read as CSS.
  const std::string css = unescape_xml(std::string_view(document).substr(style_begin + 7, style_end - style_begin - 7));
  for (std::string_view id : kGradients) {
    std::string start_tag = "<linearGradient id=\"";
    start_tag += id;
    start_tag += '"';
    // The gradient is looked for only after the style sheet.
    size_t at = document.find(start_tag, style_end);
    if (at == std::string::npos) continue;
    size_t end = document.find("</linearGradient>", at);
    // Replaces the first var(--color-start) or var(--color-stop) before the gradient's closing tag
    // with that property's value in the rules for "#id". With "#decoration-gradient {
    // --color-start: red }", var(--color-start) there becomes red. A property the sheet does not
    // set leaves its var() in place.
    for (std::string_view property : {"--color-start", "--color-stop"}) {
      std::optional<std::string> value = style_property(css, std::string("#") + std::string(id), property);
      if (!value) continue;
      std::string reference = "var(";
      reference += property;
      reference += ')';
      size_t found = document.find(reference, at);
      if (found == std::string::npos || found > end) continue;
      std::string replacement;
      append_xml_attribute(replacement, *value);
      document.replace(found, reference.size(), replacement);
      // The replacement changes the text's length, so the closing tag is found again.
      end = document.find("</linearGradient>", at);
    }
  }
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f";
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A comment with no end removes the rest of the sheet.
std::string without_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  for (size_t at = 0; at < css.size();) {
    size_t open = css.find("/*", at);
    out += css.substr(at, open - at);
    if (open == std::string_view::npos) break;
    size_t close = css.find("*/", open + 2);
    at = close == std::string_view::npos ? css.size() : close + 2;
  }
  return out;
}

// Each comma-separated item is trimmed and compared whole: "#a" is found in "#b, #a" but not in
// "svg #a" or "#a:hover".
bool selector_list_has(std::string_view selectors, std::string_view selector) {
  for (size_t at = 0; at <= selectors.size();) {
    size_t comma = selectors.find(',', at);
    if (trim(selectors.substr(at, comma - at)) == selector) return true;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return false;
}

using ImageIndex = std::unordered_map<std::string_view, size_t>;

// Parses only a leading number, so "12px" gives 12; no number at all gives nullopt.
std::optional<double> number_at(std::string_view text) {
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// librsvg does not read transform-origin: the same transform, written as a
// move to the origin and back.
void append_attributes(std::string& out, std::string_view attributes) {
  // Only a transform-origin followed later by a transform attribute, with a point of two numbers
  // split by one space, is rewritten; anything else is copied as it stands.
  constexpr std::string_view kOrigin = " transform-origin=\"";
  constexpr std::string_view kTransform = " transform=\"";
  const size_t origin = attributes.find(kOrigin);
  const size_t transform = origin == std::string_view::npos ? origin : attributes.find(kTransform, origin);
  const size_t origin_end = transform == std::string_view::npos ? transform
                                                                : attributes.find('"', origin + kOrigin.size());
  const size_t transform_end = origin_end == std::string_view::npos
                                   ? origin_end
                                   : attributes.find('"', transform + kTransform.size());
  if (transform_end == std::string_view::npos) {
    out += attributes;
    return;
  }
  const std::string_view point = attributes.substr(origin + kOrigin.size(), origin_end - origin - kOrigin.size());
  const size_t space = point.find(' ');
  const std::optional<double> x = number_at(point.substr(0, space));
  const std::optional<double> y = space == std::string_view::npos ? std::nullopt : number_at(point.substr(space + 1));
  if (!x || !y) {
    out += attributes;
    return;
  }
  // transform-origin="10 20" transform="rotate(90)" becomes transform="translate(10 20) rotate(90)
  // translate(-10 -20)"; the text from transform-origin through the transform's closing quote is
  // replaced.
  out += attributes.substr(0, origin);
  out += " transform=\"translate(";
  append_float_text(out, *x);
  out += ' ';
  append_float_text(out, *y);
  out += ") ";
  out += attributes.substr(transform + kTransform.size(), transform_end - transform - kTransform.size());
  out += " translate(";
  // 0.0 - x gives +0 when x is 0, where -x would give -0.
  append_float_text(out, 0.0 - *x);
  out += ' ';
  append_float_text(out, 0.0 - *y);
  out += ")\"";
  out += attributes.substr(transform_end + 1);
}

// Each image element becomes a use of its image's symbol, or is left out.
void append_with_images(std::string& out, std::string_view text, const ImageIndex& index_of) {
  size_t copied = 0;
  for (auto image = next_image(text, 0); image; image = next_image(text, image->end)) {
    out += text.substr(copied, image->begin - copied);
    copied = image->end;
    auto found = index_of.find(image->address);
    // The element is dropped, while the text before it has already been copied.
    if (found == index_of.end()) continue;
    std::string_view attributes = image->attributes;
    // The suffix counts only at the very end of the attributes; it is removed because the symbol
    // carries it.
    const bool stretched = attributes.ends_with(kStretched);
    if (stretched) attributes.remove_suffix(kStretched.size());
    out += "<use href=\"#";
    out += kSymbolPrefix;
    append_int(out, int64_t(found->second));
    if (stretched) out += "-stretched";
    out += '"';
    append_attributes(out, attributes);
    out += "/>";
  }
  out += text.substr(copied);
}

// `name` includes the leading space and `="`. The first occurrence is taken, and the result is
// empty when the name is absent or its value is never closed.
std::string_view attribute_value(std::string_view element, std::string_view name) {
  size_t at = element.find(name);
  if (at == std::string_view::npos) return {};
  at += name.size();
  size_t end = element.find('"', at);
  return end == std::string_view::npos ? std::string_view() : element.substr(at, end - at);
}

// A browser clips a use element in the space its x and y move it to; the
// rasteriser clips before that move. Moving the use with a group first
// gives both the same picture.
std::string with_translated_clips(std::string_view definitions) {
  constexpr std::string_view kUse = "<use href=\"";
  std::string out;
  out.reserve(definitions.size() + definitions.size() / 8);
  size_t copied = 0;
  for (size_t at = definitions.find(kUse); at != std::string_view::npos; at = definitions.find(kUse, at + 1)) {
    size_t end = definitions.find("/>", at);
    if (end == std::string_view::npos) break;
    std::string_view use = definitions.substr(at, end + 2 - at);
    std::string_view clip = attribute_value(use, " clip-path=\"");
    // A use without clip-path is left in the text that is copied later.
    if (clip.empty()) continue;
    out += definitions.substr(copied, at - copied);
    copied = end + 2;
    // The rewritten use keeps only href, width and height: x and y become the group's translate,
    // and the clip moves to the group. <use href="#s" x="5" y="6" width="9" height="9"
    // clip-path="url(#c)"/> becomes <g transform="translate(5 6)" clip-path="url(#c)"><use
    // href="#s" width="9" height="9"/></g>.
    out += "<g transform=\"translate(";
    out += attribute_value(use, " x=\"");
    out += ' ';
    out += attribute_value(use, " y=\"");
    out += ")\" clip-path=\"";
    out += clip;
    out += "\"><use href=\"";
    out += attribute_value(use, kUse);
    out += "\" width=\"";
    out += attribute_value(use, " width=\"");
    out += "\" height=\"";
    out += attribute_value(use, " height=\"");
    out += "\"/></g>";
  }
  out += definitions.substr(copied);
  return out;
}

}  // namespace

// Distinct addresses in order of first appearance, as views into `svg`, which must outlive them;
// their positions are the indices that raster_document's images follow.
std::vector<std::string_view> image_addresses(std::string_view svg) {
  std::vector<std::string_view> addresses;
  for (auto image = next_image(svg, 0); image; image = next_image(svg, image->end)) {
    bool known = false;
    for (std::string_view address : addresses) known = known || address == image->address;
    if (!known) addresses.push_back(image->address);
  }
  return addresses;
}

std::string raster_document(std::string_view svg, std::span<const std::string_view> addresses,
                            std::span<const std::optional<SymbolImage>> images) {
  // A position becomes the symbol number; addresses without a loaded image stay out of the map.
  ImageIndex index_of;
  for (size_t k = 0; k < addresses.size() && k < images.size(); ++k)
    if (images[k]) index_of.emplace(addresses[k], k);

  size_t defs = svg.find("<defs>");
  size_t defs_end = svg.find("</defs>");
  if (defs == std::string_view::npos || defs_end == std::string_view::npos || defs_end < defs) defs = defs_end = 0;
  const std::string definitions = with_translated_clips(svg.substr(defs, defs_end - defs));

  size_t symbol_bytes = 0;
  for (const std::optional<SymbolImage>& image : images)
    if (image) symbol_bytes += 2 * (image->href.size() + 256);
  std::string out;
  out.reserve(svg.size() + definitions.size() - (defs_end - defs) + symbol_bytes);
  out += svg.substr(0, defs);
  // The symbols open the defs, ahead of everything that uses them; definitions' own "<defs>" (6
  // bytes) is skipped because it has already been written.
  if (defs != defs_end) {
    out += "<defs>";
    for (size_t k = 0; k < addresses.size() && k < images.size(); ++k) {
      if (!images[k]) continue;
      append_symbol(out, k, *images[k], false);
      append_symbol(out, k, *images[k], true);
    }
    append_with_images(out, std::string_view(definitions).substr(6), index_of);
  }
  // The rest starts at "</defs>", which closes the defs written above.
  append_with_images(out, svg.substr(defs_end), index_of);
  // Done last, on the whole output, so the style sheet and the gradients are searched in their
  // final places.
  resolve_gradient_colours(out);
  return out;
}

// Each part is a whole document: everything through the first </defs>, a run of consecutive
// segments that begin with `<svg x="`, then "</svg>". The first part also carries the text between
// </defs> and the first segment. Without a </defs>, a segment after it or a closing </svg>, the
// document comes back as one part.
std::vector<std::string> document_parts(std::string_view document, size_t part_bytes) {
  constexpr std::string_view kSegment = "<svg x=\"";
  size_t defs_end = document.find("</defs>");
  const size_t root_end = document.rfind("</svg>");
  size_t first = defs_end == std::string_view::npos ? defs_end : document.find(kSegment, defs_end);
  if (first == std::string_view::npos || root_end == std::string_view::npos || root_end < first)
    return {std::string(document)};
  // 7 is the length of "</defs>".
  defs_end += 7;
  const std::string_view definitions = document.substr(0, defs_end);
  std::vector<std::string> parts;
  for (size_t begin = first; begin < root_end;) {
    size_t end = begin;
    while (end < root_end) {
      // end + 1 skips the segment that starts at end; the last segment runs up to the root's
      // closing tag.
      size_t next = document.find(kSegment, end + 1);
      if (next == std::string_view::npos || next > root_end) next = root_end;
      // A part always takes at least one segment, even one larger than part_bytes. With
      // 400000-byte segments and a limit of 1048576, each part takes two, since three would reach
      // 1200000.
      if (end > begin && next - begin > part_bytes) break;
      end = next;
    }
    std::string part;
    part.reserve(defs_end + (parts.empty() ? first - defs_end : 0) + (end - begin) + 6);
    part += definitions;
    if (parts.empty()) part += document.substr(defs_end, first - defs_end);
    part += document.substr(begin, end - begin);
    part += "</svg>";
    parts.push_back(std::move(part));
    begin = end;
  }
  return parts;
}

// Walks each "selectors { body }" rule of the comment-free sheet. In every rule whose selector
// list holds `selector`, declarations are split on ';', and a matching property's trimmed value,
// cut before "!important", replaces any earlier one. The last in sheet order therefore wins; with
// no such declaration the result is nullopt.
std::optional<std::string> style_property(std::string_view css, std::string_view selector, std::string_view property) {
  const std::string text = without_comments(css);
  const std::string_view sheet = text;
  std::optional<std::string> value;
  for (size_t at = 0; at < sheet.size();) {
    size_t open = sheet.find('{', at);
    if (open == std::string_view::npos) break;
    size_t close = sheet.find('}', open);
    // An unclosed last rule runs to the end of the sheet.
    if (close == std::string_view::npos) close = sheet.size();
    if (selector_list_has(sheet.substr(at, open - at), selector)) {
      std::string_view body = sheet.substr(open + 1, close - open - 1);
      for (size_t d = 0; d <= body.size();) {
        size_t semicolon = body.find(';', d);
        std::string_view declaration = body.substr(d, semicolon - d);
        if (size_t colon = declaration.find(':');
            colon != std::string_view::npos && trim(declaration.substr(0, colon)) == property) {
          std::string_view given = trim(declaration.substr(colon + 1));
          if (size_t bang = given.find("!important"); bang != std::string_view::npos)
            given = trim(given.substr(0, bang));
          value = std::string(given);
        }
        if (semicolon == std::string_view::npos) break;
        d = semicolon + 1;
      }
    }
    at = close + 1;
  }
  return value;
}

}  // namespace vorlia
