#pragma once

#include <string_view>
#include <vector>

#include "line/sus_patterns.hpp"

namespace vorlia {

enum class SusLineForm { space, colon, comment };

// One classified line. Views into the text it was read from.
struct SusLine {
  SusLineForm form = SusLineForm::comment;
  std::string_view key;
  std::string_view value;
  bool ascii = false;  // set when key and value are known to hold ASCII only
};

// Takes the next line off the front of `rest` (which must not be empty): text
// up to a line feed, without the line feed and a carriage return before it.
std::string_view take_sus_line(std::string_view& rest) noexcept;

// Trims the raw line and classifies it: "#key value" (space form) is tried
// before "#key: value" (colon form); anything else is a comment whose key is
// "comment" and whose value is the trimmed line.
SusLine classify_sus_line(std::string_view raw_line, SusMatcher& matcher);

std::vector<SusLine> split_sus_lines(std::string_view text, SusMatcher& matcher);

}  // namespace vorlia
