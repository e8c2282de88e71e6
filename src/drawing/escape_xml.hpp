#pragma once

#include <string>
#include <string_view>

namespace vorlia {

// Every writer below also replaces what XML cannot carry at all (control
// characters, U+FFFE, U+FFFF and invalid UTF-8) with U+FFFD, so that any
// input gives a well-formed document.

// "&", "<", ">" and double quotes as entities; apostrophes unchanged.
void append_escaped_xml(std::string& out, std::string_view text);
std::string escape_xml(std::string_view text);

// Character data written as given except for what XML requires: "&", "<"
// and the ">" of "]]>".
void append_xml_text(std::string& out, std::string_view text);
// The bytes append_xml_text writes for `text`.
size_t xml_text_bytes(std::string_view text) noexcept;

// A double-quoted attribute value written as given except for what XML
// requires: "&", "<" and double quotes.
void append_xml_attribute(std::string& out, std::string_view text);

}  // namespace vorlia
