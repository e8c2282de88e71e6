/*
 * Checks that an ElementWriter gathering text for a std::string still delivers all of it when
 * destroyed without flush(), after the string's existing contents and in call order. Each case
 * writes through a lambda and states the whole expected string. That also fixes how the number and
 * attribute helpers format values and what they escape.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "drawing/element_writer.hpp"

using namespace vorlia;

namespace {

// before is the string's starting content, which must stay in front of everything written;
// expected is the whole string once the writer is gone.
struct UnflushedCase {
  const char* name;
  std::string before;  // already in the output
  std::function<void(ElementWriter&)> write;
  std::string expected;
};
// Prints only the case name, so a failure never tries to print the std::function.
void PrintTo(const UnflushedCase& c, std::ostream* os) { *os << c.name; }

class ElementWriterUnflushed : public testing::TestWithParam<UnflushedCase> {};

// Every use ends with flush(); one that forgets it must still deliver its text,
// in order, once the writer goes out of scope.
TEST_P(ElementWriterUnflushed, ScopeEndDeliversGatheredText) {
  std::string out = GetParam().before;
  {
    // The inner scope ends the writer before out is compared, so unflushed text can only arrive
    // through its destructor.
    ElementWriter writer(out);
    GetParam().write(writer);
  }
  EXPECT_EQ(out, GetParam().expected);
}

const std::string kLong(300, 'x');
const std::string kNearlyFull(250, 'y');

INSTANTIATE_TEST_SUITE_P(
    Writes, ElementWriterUnflushed,
    testing::Values(
        UnflushedCase{"Nothing", "<a/>", [](ElementWriter&) {}, "<a/>"},
        UnflushedCase{"Pieces", "<a/>",
                      [](ElementWriter& w) {
                        // Per the expected text, integer(2.5) writes 2 and size(-3) writes 0.
                        w.text("<b x=\"").integer(2.5).character('"').text(" y=\"").size(-3).text("\"/>");
                      },
                      "<a/><b x=\"2\" y=\"0\"/>"},
        UnflushedCase{"AfterFlush", "",
                      [](ElementWriter& w) {
                        // Text written before flush() must not appear a second time.
                        w.text("<b>").flush();
                        w.text("</b>");
                      },
                      "<b></b>"},
        UnflushedCase{"PieceLongerThanBuffer", "", [](ElementWriter& w) { w.text("<b>").text(kLong).text("</b>"); },
                      "<b>" + kLong + "</b>"},
        UnflushedCase{"BufferFillsUp", "",
                      [](ElementWriter& w) { w.text(kNearlyFull).whole(-1234567890123).character('!'); },
                      kNearlyFull + "-1234567890123!"},
        UnflushedCase{"AfterDirect", "",
                      [](ElementWriter& w) {
                        // What is appended through direct() must land after the pending "<b>", so
                        // the gathered text has to reach out first.
                        w.text("<b>").direct().append(kLong);
                        w.text("</b>");
                      },
                      "<b>" + kLong + "</b>"},
        UnflushedCase{"Element", "",
                      [](ElementWriter& w) {
                        // Attribute helpers add the leading space and the quotes; whole_attribute
                        // keeps the sign of -7, and integer_attribute writes 2.5 as 2.
                        w.start("rect").attribute("x", "0").whole_attribute("y", -7).integer_attribute("width", 2.5);
                        // size_attribute and float_size_attribute write negatives as 0, while
                        // float_attribute keeps 0.25.
                        w.size_attribute("height", -3.0).float_attribute("rx", 0.25).float_size_attribute("ry", -1.0);
                        w.end_empty();
                      },
                      "<rect x=\"0\" y=\"-7\" width=\"2\" height=\"0\" rx=\"0.25\" ry=\"0\"/>"},
        UnflushedCase{"ContentAndComposedValue", "",
                      [](ElementWriter& w) {
                        // open_attribute leaves the value open for composed pieces until
                        // close_attribute; end_start writes the '>' that close later matches.
                        w.start("text").open_attribute("transform").text("rotate(-90, ").whole(3).character(')');
                        // escaped_attribute turns '"' and '<' into entities, and escaped_text
                        // below turns '&' into &amp;.
                        w.close_attribute().escaped_attribute("class", "a\"<b").end_start();
                        w.escaped_text("x & y").close("text");
                      },
                      "<text transform=\"rotate(-90, 3)\" class=\"a&quot;&lt;b\">x &amp; y</text>"},
        UnflushedCase{"AttributeValueLongerThanBuffer", "<a/>",
                      [](ElementWriter& w) { w.start("b").attribute("d", kLong).end_empty(); },
                      "<a/><b d=\"" + kLong + "\"/>"},
        // Each attribute checks its room once, for the name and the number together.
        UnflushedCase{"AttributeAtTheBufferEnd", "",
                      [](ElementWriter& w) {
                        w.text(kNearlyFull).whole_attribute("height", -1234567890123).end_empty();
                      },
                      kNearlyFull + " height=\"-1234567890123\"/>"}),
    [](const testing::TestParamInfo<UnflushedCase>& row) { return std::string(row.param.name); });

}  // namespace
