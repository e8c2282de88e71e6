/*
 * Runs each input through three escapers and checks them against one table row. escape_xml
 * replaces &, <, > and ". append_xml_text leaves > and " alone, except for the > of "]]>".
 * append_xml_attribute escapes " but leaves >. xml_text_bytes must predict the text form's length,
 * and bytes XML cannot carry become U+FFFD in all three.
 */
#include <gtest/gtest.h>

#include <string>

#include "drawing/escape_xml.hpp"

using namespace vorlia;

namespace {

struct EscapeCase {
  std::string input;
  std::string escaped;    // escape_xml
  std::string text;       // character data
  std::string attribute;  // attribute value
};

// Printing the input through PrintToString shows control and non-ASCII bytes escaped in failure
// messages.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << testing::PrintToString(c.input); }

class DrawingEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(DrawingEscape, ThreeContexts) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(escape_xml(c.input), c.escaped);
  std::string text;
  append_xml_text(text, c.input);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(xml_text_bytes(c.input), c.text.size());
  std::string attribute;
  append_xml_attribute(attribute, c.input);
  EXPECT_EQ(attribute, c.attribute);
}

// Invalid UTF-8 becomes one replacement per byte, so the encoded surrogate ED A0 80 gives three
// and the overlong C0 AF gives two, while the well-formed but disallowed U+FFFE and U+FFFF give
// one each.
const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Table, DrawingEscape,
    testing::Values(
        EscapeCase{"plain text 123", "plain text 123", "plain text 123", "plain text 123"},
        EscapeCase{"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f", "a&amp;b&lt;c>d\"e'f", "a&amp;b&lt;c>d&quot;e'f"},
        EscapeCase{"&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
        EscapeCase{"x]]>y", "x]]&gt;y", "x]]&gt;y", "x]]>y"},
        EscapeCase{"\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab \xc3\xa9 \xf0\x9f\x8e\xb5",
                   "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab \xc3\xa9 \xf0\x9f\x8e\xb5",
                   "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab \xc3\xa9 \xf0\x9f\x8e\xb5",
                   "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab \xc3\xa9 \xf0\x9f\x8e\xb5"},
        EscapeCase{"tab\there\r\n\x7f", "tab\there\r\n\x7f", "tab\there\r\n\x7f", "tab\there\r\n\x7f"},
        // What XML cannot carry becomes U+FFFD.
        EscapeCase{std::string("a\0b", 3), "a" + kFffd + "b", "a" + kFffd + "b", "a" + kFffd + "b"},
        EscapeCase{"\x01\x1b", kFffd + kFffd, kFffd + kFffd, kFffd + kFffd},
        EscapeCase{"\xef\xbf\xbe|\xef\xbf\xbf", kFffd + "|" + kFffd, kFffd + "|" + kFffd, kFffd + "|" + kFffd},
        EscapeCase{"\xff\xc3", kFffd + kFffd, kFffd + kFffd, kFffd + kFffd},
        EscapeCase{"\xed\xa0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
        EscapeCase{"\xc0\xaf", kFffd + kFffd, kFffd + kFffd, kFffd + kFffd}));

}  // namespace
