/*
 * Checks a renderer document in a single forward scan. run first tests the whole text for UTF-8
 * and allowed characters, then moves one cursor through it, handing each "<" to tag and everything
 * else to character_data. Open element names are kept on a stack that closing tags pop, and a
 * per-tag list catches repeated attribute names. Each violation ends the run through require, so a
 * run that returns means the document passed. Names are views into the checked text, which must
 * outlive the check.
 */
#pragma once

// A small well-formedness check for the renderer's documents: one root
// element, balanced tags, double-quoted attributes without duplicates, "&"
// only in entities, no raw "<" in text or attributes, no "]]>" in text, and
// only characters XML allows. Comments, processing instructions, CDATA and
// doctypes count as errors: the renderer writes none.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_checks.hpp"
#include "text/utf8.hpp"

namespace vorlia::fuzz {

class XmlCheck {
 public:
  explicit XmlCheck(std::string_view text) : text_(text) {}

  void run() {
    require(is_valid_utf8(text_), "document is not UTF-8");
    check_characters();
    // The space is required, so a root written as <svg> is refused.
    require(text_.starts_with("<svg "), "document does not start with <svg");
    bool root_seen = false;
    while (at_ < text_.size()) {
      if (text_[at_] == '<') {
        // Once the root has been closed, any further tag is refused; text there is refused by the
        // branch below.
        require(!(root_seen && open_.empty()), "content after the root element");
        tag();
        // Set after tag, so a self-closing root leaves the stack empty and still counts as a
        // complete document.
        root_seen = true;
      } else {
        require(!open_.empty(), "text outside the root element");
        character_data();
      }
    }
    require(root_seen && open_.empty(), "unclosed element");
  }

 private:
  static bool name_start(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  }
  static bool name_char(char c) noexcept { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  static bool space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Control characters other than tab, line feed and carriage return, and
  // U+FFFE and U+FFFF, are not XML characters.
  void check_characters() const {
    for (size_t i = 0; i < text_.size(); ++i) {
      auto c = static_cast<unsigned char>(text_[i]);
      require(c >= 0x20 || c == '\t' || c == '\n' || c == '\r', "control character in the document");
      // U+FFFE and U+FFFF are encoded as EF BF BE and EF BF BF, so only the third byte after EF BF
      // needs testing.
      if (c == 0xEF && i + 2 < text_.size() && static_cast<unsigned char>(text_[i + 1]) == 0xBF) {
        auto last = static_cast<unsigned char>(text_[i + 2]);
        require(last != 0xBE && last != 0xBF, "U+FFFE or U+FFFF in the document");
      }
    }
  }

  std::string_view name() {
    const size_t start = at_;
    // Names are ASCII only: a byte of 0x80 or above can neither start nor continue one.
    require(at_ < text_.size() && name_start(text_[at_]), "bad name start");
    while (at_ < text_.size() && name_char(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }

  // At "&": a named or numeric entity.
  void entity() {
    const size_t end = text_.find(';', at_);
    // The search for ";" runs to the end of the text. The bound of ten bytes from "&" to ";"
    // refuses a far one and still admits "&#x10FFFF;".
    require(end != std::string_view::npos && end - at_ <= 10, "unterminated entity");
    std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
    bool known = body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos";
    if (!known && body.size() >= 2 && body[0] == '#') {
      known = true;
      // Only a lowercase x marks hexadecimal. In "&#X41;" the X is not a digit, so the entity is
      // unknown.
      const bool hex = body[1] == 'x';
      for (size_t i = hex ? 2 : 1; i < body.size(); ++i) {
        const char c = body[i];
        known &= (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      }
      // At least one digit is needed: "&#x;" has the body "#x", of size 2, and fails here.
      known &= body.size() > (hex ? 2u : 1u);
    }
    require(known, "unknown entity");
    at_ = end + 1;
  }

  void character_data() {
    while (at_ < text_.size() && text_[at_] != '<') {
      if (text_[at_] == '&') {
        entity();
        continue;
      }
      // Tested at each byte, so "]]>" is found wherever it starts.
      require(!text_.substr(at_).starts_with("]]>"), "]]> in character data");
      ++at_;
    }
  }

  void attribute_value() {
    require(at_ < text_.size() && text_[at_] == '"', "attribute value not double-quoted");
    ++at_;
    for (;;) {
      require(at_ < text_.size(), "unterminated attribute value");
      const char c = text_[at_];
      if (c == '"') break;
      require(c != '<', "raw < in an attribute value");
      if (c == '&') {
        entity();
        continue;
      }
      ++at_;
    }
    // Steps past the closing quote.
    ++at_;
  }

  void tag() {
    ++at_;  // "<"
    require(at_ < text_.size(), "document ends inside a tag");
    if (text_[at_] == '/') {
      ++at_;
      std::string_view closing = name();
      skip_space();
      require(at_ < text_.size() && text_[at_] == '>', "bad closing tag");
      ++at_;
      // Only the innermost open element may be closed.
      require(!open_.empty() && open_.back() == closing, "closing tag does not match");
      open_.pop_back();
      return;
    }
    const std::string_view element = name();
    attributes_.clear();
    for (;;) {
      const size_t before = at_;
      skip_space();
      require(at_ < text_.size(), "document ends inside a tag");
      if (text_[at_] == '>') {
        ++at_;
        open_.push_back(element);
        return;
      }
      if (text_.substr(at_).starts_with("/>")) {
        at_ += 2;
        // A self-closing element is never pushed, so it needs no closing tag.
        return;
      }
      // before is the position after the element name or the previous attribute value. With no
      // space skipped, as in a="1"b="2", the cursor has not moved.
      require(at_ > before, "attributes not separated by space");
      const std::string_view attribute = name();
      for (std::string_view seen : attributes_) require(seen != attribute, "duplicate attribute");
      attributes_.push_back(attribute);
      // No space is allowed around "=", so a = "1" is refused.
      require(at_ < text_.size() && text_[at_] == '=', "attribute without =");
      ++at_;
      attribute_value();
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  std::vector<std::string_view> open_;
  // Cleared at each start tag; the duplicate check scans it linearly.
  std::vector<std::string_view> attributes_;
};

inline void check_xml(std::string_view text) { XmlCheck(text).run(); }

}  // namespace vorlia::fuzz
