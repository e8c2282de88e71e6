/*
 * Decides whether an SVG image may be drawn, and what drawing it costs, in two passes over its
 * text. read_tree scans the markup once into an SvgTree of elements, each holding its children and
 * the ids that its href and url(#...) values name, and stops at the first construct it does not
 * accept. Expansion then walks that tree from the document's top elements, following every
 * reference as though it were inlined, to total the elements and the nesting depth. svg_image_cost
 * screens the raw text first, then runs both passes and holds the totals to the header's limits.
 */
#include "raster/svg_image_check.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlia {

namespace {

struct SvgElement {
  std::vector<uint32_t> children;
  std::vector<std::string_view> references;  // ids, without the '#'
};

struct SvgTree {
  std::vector<SvgElement> elements;  // [0] stands for the document, and holds the root
  std::unordered_map<std::string_view, uint32_t> ids;
};

// Only the text is lowered, so lower_word must already be lower case: a search for "Filter" would
// never match.
bool contains_ignoring_case(std::string_view text, std::string_view lower_word) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::ranges::search(text, lower_word, {}, lower).begin() != text.end();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The ids that a value's url(...) references name; false for a reference
// to anything but an element of the image's own.
bool take_url_references(std::string_view value, std::vector<std::string_view>& references) {
  // Each "url(" must lead to '#' after any spaces and quotes, and the id runs to the first paren,
  // quote or space: fill="url(#g)" records "g", while url(data:...) returns false.
  for (size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at)) {
    at += 4;
    while (at < value.size() && (is_space(value[at]) || value[at] == '\'' || value[at] == '"')) ++at;
    if (at >= value.size() || value[at] != '#') return false;
    const size_t end = value.find_first_of(")'\" \t\r\n", at);
    references.push_back(value.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
  }
  return true;
}

// A style sheet may not reach past the image, nor hide a name behind a CSS
// escape or a character reference.
bool plain_style_text(std::string_view text) {
  return text.find('\\') == std::string_view::npos && text.find("&#") == std::string_view::npos &&
         !contains_ignoring_case(text, "url(") && !contains_ignoring_case(text, "@import");
}

bool take_attribute(std::string_view name, std::string_view value, SvgTree& tree, uint32_t element) {
  // A character reference could spell a name the checks look for.
  if (value.find("&#") != std::string_view::npos) return false;
  SvgElement& node = tree.elements[element];
  // Without a prefix, rfind gives npos and npos + 1 wraps to 0, so "href" and "xlink:href" both
  // have the local name href.
  const std::string_view local = name.substr(name.rfind(':') + 1);
  // An empty id is not recorded; a second element with an id already taken refuses the image, so
  // each id names one element.
  if (name == "id" && !value.empty() && !tree.ids.try_emplace(value, element).second) return false;
  if (local == "href" && !value.empty()) {
    if (value[0] != '#') return false;
    node.references.push_back(value.substr(1));
  }
  if (name == "style" && value.find('\\') != std::string_view::npos) return false;
  return take_url_references(value, node.references);
}

// The elements of the text, their nesting and references; nothing when the
// text is not well formed enough to tell them, or when one is refused.
std::optional<SvgTree> read_tree(std::string_view text) {
  SvgTree tree;
  // Index 0 is the document itself; open stacks the elements whose end tag is still due, and
  // open_style says for each whether it is a style element, so styles_open drops when one closes.
  tree.elements.emplace_back();
  std::vector<uint32_t> open{0};
  std::vector<bool> open_style{false};
  size_t styles_open = 0;  // text anywhere inside a <style> is style sheet text
  size_t at = 0;
  // Each pass reads one construct starting at a '<' and leaves at just past it; the text between
  // the last construct and this '<' is screened only inside a style element.
  for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', at)) {
    const bool in_style = styles_open > 0;
    if (in_style && !plain_style_text(text.substr(at, lt - at))) return std::nullopt;
    const std::string_view rest = text.substr(lt);
    auto skip_to = [&](std::string_view end) {
      const size_t found = text.find(end, lt + 2);
      if (found == std::string_view::npos) return false;
      at = found + end.size();
      return true;
    };
    if (rest.starts_with("<!--")) {
      if (!skip_to("-->")) return std::nullopt;
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skip_to("]]>") || (in_style && !plain_style_text(text.substr(lt, at - lt)))) return std::nullopt;
    } else if (rest.starts_with("<?")) {
      if (!skip_to("?>")) return std::nullopt;
    } else if (rest.starts_with("<!DOCTYPE")) {
      // A name and an identifier only: no declarations of its own.
      if (!skip_to(">") || text.substr(lt, at - lt).find('[') != std::string_view::npos) return std::nullopt;
    } else if (rest.starts_with("</")) {
      // An end tag pops the innermost open element; one that comes when only the document is open
      // refuses the image.
      if (!skip_to(">") || open.size() < 2) return std::nullopt;
      styles_open -= open_style.back() ? 1 : 0;
      open.pop_back();
      open_style.pop_back();
    } else {
      size_t i = lt + 1;
      const size_t name_end = text.find_first_of(" \t\r\n/>", i);
      if (name_end == std::string_view::npos || name_end == i) return std::nullopt;
      const std::string_view tag = text.substr(i, name_end - i);
      const uint32_t element = uint32_t(tree.elements.size());
      // element is the count of elements read so far, and open.size() is one more than the new
      // element's depth, since open also holds the document.
      if (element > kMaxSvgImageElements || open.size() > kMaxSvgImageDepth) return std::nullopt;
      tree.elements.emplace_back();
      tree.elements[open.back()].children.push_back(element);
      i = name_end;
      bool closed = false;
      for (;;) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '>') break;
        if (text.substr(i, 2) == "/>") {
          closed = true;
          ++i;
          break;
        }
        // Attributes are only name="value" or name='value'; a bare name, an unquoted value or an
        // unclosed quote refuses the text.
        const size_t equals = text.find('=', i);
        if (equals == std::string_view::npos) return std::nullopt;
        std::string_view name = text.substr(i, equals - i);
        while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
        size_t quote = equals + 1;
        while (quote < text.size() && is_space(text[quote])) ++quote;
        if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\'')) return std::nullopt;
        const size_t value_end = text.find(text[quote], quote + 1);
        if (value_end == std::string_view::npos || name.empty()) return std::nullopt;
        if (!take_attribute(name, text.substr(quote + 1, value_end - quote - 1), tree, element)) return std::nullopt;
        i = value_end + 1;
      }
      at = i + 1;
      if (!closed) {
        const bool style = tag == "style" || tag.ends_with(":style");
        open.push_back(element);
        open_style.push_back(style);
        styles_open += style ? 1 : 0;
      }
    }
  }
  return tree;
}

// Elements and depth of an element with its references expanded; a cycle,
// or a depth past the limit, refuses the image.
struct Expansion {
  const SvgTree& tree;
  std::vector<uint8_t> state;  // 0 unseen, 1 being expanded, 2 done
  std::vector<SvgImageCost> costs;

  // An element's cost is worked out once and reused for every later reference, so a shared
  // definition used n times adds its cost n times without another walk. For an svg holding a defs
  // with a path of id p and three uses of #p, the path costs {1,1}, the defs and each use {2,2},
  // and the svg 1 + 2 + 3 * 2 = 9 elements at depth 3.
  bool expand(uint32_t element, uint32_t level) {
    if (state[element] == 2) return true;
    // Reaching an element still being expanded means a reference leads back into itself. level
    // counts the path from the top, so an element first reached too deep is refused even when its
    // own subtree is shallow.
    if (state[element] == 1 || level > kMaxSvgImageDepth) return false;
    state[element] = 1;
    SvgImageCost cost{1, 1};
    auto add = [&](uint32_t part) {
      if (!expand(part, level + 1)) return false;
      // Capping each sum at one past the limit keeps the totals from overflowing however often a
      // large part is reused, while still showing that the limit was passed.
      cost.elements = std::min(cost.elements + costs[part].elements, kMaxSvgImageElements + 1);
      cost.depth = std::max(cost.depth, costs[part].depth + 1);
      return true;
    };
    const SvgElement& node = tree.elements[element];
    for (uint32_t child : node.children)
      if (!add(child)) return false;
    for (std::string_view id : node.references)
      if (auto found = tree.ids.find(id); found != tree.ids.end() && !add(found->second)) return false;
    costs[element] = cost;
    state[element] = 2;
    return true;
  }
};

}  // namespace

std::optional<SvgImageCost> svg_image_cost(std::string_view text) {
  // Any of these words anywhere in the text, even in an id or in text content, refuses the image
  // before it is parsed.
  if (text.size() > kMaxSvgImageBytes || contains_ignoring_case(text, "<!entity") ||
      contains_ignoring_case(text, "filter") || contains_ignoring_case(text, "dasharray"))
    return std::nullopt;
  std::optional<SvgTree> tree = read_tree(text);
  if (!tree) return std::nullopt;
  Expansion expansion{*tree, std::vector<uint8_t>(tree->elements.size()),
                      std::vector<SvgImageCost>(tree->elements.size())};
  SvgImageCost cost;
  // Element 0 is never expanded itself: its top elements start at level 1, and their totals are
  // combined in the same capped way.
  for (uint32_t top : tree->elements[0].children) {
    if (!expansion.expand(top, 1)) return std::nullopt;
    cost.elements = std::min(cost.elements + expansion.costs[top].elements, kMaxSvgImageElements + 1);
    cost.depth = std::max(cost.depth, expansion.costs[top].depth);
  }
  if (cost.elements > kMaxSvgImageElements || cost.depth > kMaxSvgImageDepth) return std::nullopt;
  return cost;
}

}  // namespace vorlia
