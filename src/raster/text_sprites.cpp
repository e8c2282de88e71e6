/*
 * Finds the text labels a page repeats, has each drawn once on a separate sheet, and writes the
 * page back with every repeat as an image. text_sprite_keys first reads the style sheet with
 * check_style_sheet to learn whether labels are styled by class alone and which classes depend on
 * placement. It then counts the labels after the definitions that for_each_label and label_at
 * recognise. text_sprite_sheet lays the chosen keys out as text elements with ids, and
 * with_text_sprites replaces each matching label with an image placed at the label's origin plus
 * the sprite's offset. Keys compare by content, so keys taken from one text match the same labels
 * in another.
 */
#include "raster/text_sprites.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "drawing/escape_xml.hpp"
#include "raster/attribute_scan.hpp"
#include "text/append_number.hpp"

namespace vorlia {

namespace {

constexpr std::string_view kTextStart = "<text x=\"";
constexpr std::string_view kTextEnd = "</text>";
constexpr std::string_view kDefinitionsEnd = "</defs>";
constexpr std::string_view kIdPrefix = "vorlia-text-sprite-";

// Both fields are hashed by their text, not their addresses, to agree with the defaulted ==, which
// compares the viewed strings.
struct TextSpriteKeyHash {
  size_t operator()(const TextSpriteKey& key) const noexcept {
    return std::hash<std::string_view>()(key.css_class) * 31 + std::hash<std::string_view>()(key.content);
  }
};

// A label of the form text_sprite_keys accepts.
struct Label {
  size_t begin = 0;  // at "<text"
  size_t end = 0;    // after "</text>"
  int64_t x = 0;
  int64_t y = 0;
  TextSpriteKey key;
};

// Coordinates far past any page, which a sprite's offset could not move.
constexpr int64_t kMaxLabelCoordinate = int64_t(1) << 40;

std::optional<Label> label_at(std::string_view text, size_t begin) {
  Label label;
  label.begin = begin;
  // A label has one shape only: x, then y, then class, in that order, with the text between them
  // matched by skip.
  size_t at = begin + kTextStart.size();
  const std::optional<int64_t> x = whole_number(text, at);
  if (!x || !skip(text, at, " y=\"")) return std::nullopt;
  const std::optional<int64_t> y = whole_number(text, at);
  if (!y || !skip(text, at, " class=\"")) return std::nullopt;
  // Bounding both coordinates by 2^40 keeps label.x + sprite.left and label.y + sprite.top, whose
  // offsets are ints, far from overflowing int64.
  if (*x < -kMaxLabelCoordinate || *x > kMaxLabelCoordinate || *y < -kMaxLabelCoordinate || *y > kMaxLabelCoordinate)
    return std::nullopt;
  const size_t quote = text.find('"', at);
  if (quote == std::string_view::npos) return std::nullopt;
  label.key.css_class = text.substr(at, quote - at);
  // The class must be one plain name: whitespace would mean several classes, and markup characters
  // are refused.
  if (label.key.css_class.empty() || label.key.css_class.find_first_of(" \t\r\n<>&") != std::string_view::npos)
    return std::nullopt;
  at = quote + 1;
  if (!skip(text, at, ">")) return std::nullopt;
  const size_t close = text.find('<', at);
  // Content runs to the next '<', which must open </text>, so a label with child elements is not
  // taken. Content stays escaped, so "a&amp;b" and "a&#38;b" are different keys.
  if (close == std::string_view::npos || text.substr(close, kTextEnd.size()) != kTextEnd) return std::nullopt;
  label.key.content = text.substr(at, close - at);
  if (label.key.content.empty()) return std::nullopt;
  label.x = *x;
  label.y = *y;
  label.end = close + kTextEnd.size();
  return label;
}

template <class Visit>
void for_each_label(std::string_view document, Visit visit) {
  // Labels are sought only after the first </defs>; a page without one has none.
  const size_t definitions_end = document.find(kDefinitionsEnd);
  if (definitions_end == std::string_view::npos) return;
  for (size_t at = document.find(kTextStart, definitions_end); at != std::string_view::npos;
       at = document.find(kTextStart, at + 1))
    if (std::optional<Label> label = label_at(document, at)) visit(*label);
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// `.a`, `#b`, `.a.b`: a selector that looks at the element itself only.
bool selects_by_class_or_id(std::string_view selector) {
  if (selector.empty()) return false;
  // Each step takes one '.' or '#' and at least one name character, and anything else refuses:
  // ".a.b" passes, while "text.a", ".a .b" and ".a:hover" do not.
  while (!selector.empty()) {
    if (selector[0] != '.' && selector[0] != '#') return false;
    size_t end = 1;
    while (end < selector.size() && is_name_character(selector[end])) ++end;
    if (end == 1) return false;
    selector.remove_prefix(end);
  }
  return true;
}

// Declarations whose look depends on where the element stands: paint
// servers in user space, lengths against the viewport.
bool depends_on_place(std::string_view declarations) {
  // Any url( or '%' in the block counts, and a viewport unit counts when a digit or '.' stands
  // before it, as in "2vw" or ".5vmin".
  if (declarations.find("url(") != std::string_view::npos || declarations.find('%') != std::string_view::npos)
    return true;
  for (std::string_view unit : {"vw", "vh", "vmin", "vmax"}) {
    for (size_t at = declarations.find(unit); at != std::string_view::npos; at = declarations.find(unit, at + 1))
      if (at > 0 && (declarations[at - 1] == '.' || (declarations[at - 1] >= '0' && declarations[at - 1] <= '9')))
        return true;
  }
  return false;
}

// The classes whose labels a sprite draws as the page would, or nothing when
// the style sheet may style a label by more than its class: see
// text_sprite_keys.
struct StyleCheck {
  bool by_class_alone = true;
  std::set<std::string, std::less<>> placed_classes;  // styled by where they stand
};

StyleCheck check_style_sheet(std::string_view document) {
  StyleCheck check;
  const size_t start = document.find("<style>");
  const size_t definitions_end = document.find(kDefinitionsEnd);
  // Only a <style> written without attributes and starting before </defs> is read; with none, the
  // check stands with no placed classes.
  if (start == std::string_view::npos || start > definitions_end) return check;
  const size_t end = document.find("</style>", start);
  if (end == std::string_view::npos) return StyleCheck{false, {}};
  std::string css(document.substr(start + 7, end - start - 7));
  // Comments are erased before rules are split, so braces and commas inside them do not count; an
  // unclosed comment erases to the end.
  for (size_t comment = css.find("/*"); comment != std::string::npos; comment = css.find("/*", comment)) {
    const size_t comment_end = css.find("*/", comment + 2);
    css.erase(comment, comment_end == std::string::npos ? std::string::npos : comment_end + 2 - comment);
  }
  std::string_view rest = css;
  while (!trimmed(rest).empty()) {
    const size_t open = rest.find('{');
    const size_t close = rest.find('}');
    // Every rule must be selectors{declarations}. An at-rule block such as @media puts a '{'
    // inside the declarations and refuses the whole sheet, as does a '}' before its '{'.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return StyleCheck{false, {}};
    const std::string_view selectors = rest.substr(0, open);
    const std::string_view declarations = rest.substr(open + 1, close - open - 1);
    if (declarations.find('{') != std::string_view::npos) return StyleCheck{false, {}};
    const bool placed = depends_on_place(declarations);
    // The list is split on commas up to and including its end, so a trailing comma gives an empty
    // selector, which refuses the sheet.
    for (size_t from = 0; from <= selectors.size();) {
      size_t comma = selectors.find(',', from);
      if (comma == std::string_view::npos) comma = selectors.size();
      const std::string_view selector = trimmed(selectors.substr(from, comma - from));
      if (!selects_by_class_or_id(selector)) return StyleCheck{false, {}};
      // Every class in every selector of a placed rule is recorded: ".a, .b.c { fill: url(#g) }"
      // places a, b and c, and labels of those classes stay text.
      if (placed) {
        for (size_t dot = selector.find('.'); dot != std::string_view::npos; dot = selector.find('.', dot + 1)) {
          size_t name_end = dot + 1;
          while (name_end < selector.size() && is_name_character(selector[name_end])) ++name_end;
          check.placed_classes.emplace(selector.substr(dot + 1, name_end - dot - 1));
        }
      }
      from = comma + 1;
    }
    rest.remove_prefix(close + 1);
  }
  return check;
}

}  // namespace

std::vector<TextSpriteKey> text_sprite_keys(std::string_view document) {
  const StyleCheck style = check_style_sheet(document);
  if (!style.by_class_alone) return {};
  std::vector<TextSpriteKey> keys;
  std::vector<size_t> uses;
  std::unordered_map<TextSpriteKey, size_t, TextSpriteKeyHash> index_of;
  for_each_label(document, [&](const Label& label) {
    if (style.placed_classes.contains(label.key.css_class)) return;
    auto [found, added] = index_of.emplace(label.key, keys.size());
    if (added) {
      keys.push_back(label.key);
      uses.push_back(0);
    }
    ++uses[found->second];
  });
  std::vector<TextSpriteKey> kept;
  size_t labels = 0;
  // keys are in order of first use, so the kMaxTextSprites cap keeps the earliest repeated labels.
  // With 300 labels each written twice, 600 labels are covered, past 512, and all 300 are kept;
  // with 200 of them, only 400 are covered and none are returned.
  for (size_t k = 0; k < keys.size() && kept.size() < kMaxTextSprites; ++k) {
    if (uses[k] < kMinUsesOfATextSprite) continue;
    kept.push_back(keys[k]);
    labels += uses[k];
  }
  if (labels < kMinLabelsOfTextSprites) kept.clear();
  return kept;
}

std::string text_sprite_id(size_t index) {
  std::string id(kIdPrefix);
  append_int(id, int64_t(index));
  return id;
}

std::string text_sprite_sheet(std::string_view document, std::span<const TextSpriteKey> keys) {
  const std::optional<std::string_view> definitions = definitions_of(document);
  // The prefix test covers the whole page, style sheet included, so no id on the page and no #id
  // rule can clash with a sheet id.
  if (!definitions || document.find(kIdPrefix) != std::string_view::npos) return {};
  std::string out;
  out.reserve(definitions->size() + 96 * keys.size() + 256);
  // Passing twice kTextSheetOrigin for both extents puts each label's origin at their middle, with
  // kTextSheetOrigin units of room on each side.
  append_sheet_start(out, 2 * kTextSheetOrigin, 2 * kTextSheetOrigin, *definitions);
  for (size_t k = 0; k < keys.size(); ++k) {
    out += "<text id=\"";
    out += text_sprite_id(k);
    out += "\" x=\"";
    append_int(out, kTextSheetOrigin);
    out += "\" y=\"";
    append_int(out, kTextSheetOrigin);
    out += "\" class=\"";
    out += keys[k].css_class;
    out += "\">";
    out += keys[k].content;
    out += kTextEnd;
  }
  out += "</svg>";
  return out;
}

std::string with_text_sprites(std::string_view document, std::span<const TextSpriteKey> keys,
                              std::span<const TextSprite> sprites) {
  std::unordered_map<TextSpriteKey, size_t, TextSpriteKeyHash> index_of;
  // Only keys that have a sprite with a non-empty href are replaced; for a key given twice, the
  // first index is kept.
  for (size_t k = 0; k < keys.size() && k < sprites.size(); ++k)
    if (!sprites[k].href.empty()) index_of.emplace(keys[k], k);
  if (index_of.empty()) return std::string(document);
  std::string out;
  out.reserve(document.size());
  size_t copied = 0;
  // The page is copied in order: copied marks the end of the last label replaced, and labels
  // without a sprite stay inside the copied stretches.
  for_each_label(document, [&](const Label& label) {
    const auto found = index_of.find(label.key);
    if (found == index_of.end()) return;
    const TextSprite& sprite = sprites[found->second];
    out += document.substr(copied, label.begin - copied);
    copied = label.end;
    out += "<image href=\"";
    append_xml_attribute(out, sprite.href);
    out += "\" x=\"";
    // The image's corner is the label's origin moved by the sprite's offset: a label at (100, 50)
    // with left -2 and top -14 gives an image at (98, 36).
    append_int(out, label.x + sprite.left);
    out += "\" y=\"";
    append_int(out, label.y + sprite.top);
    out += "\" width=\"";
    append_int(out, sprite.width);
    out += "\" height=\"";
    append_int(out, sprite.height);
    out += "\"/>";
  });
  out += document.substr(copied);
  return out;
}

}  // namespace vorlia
