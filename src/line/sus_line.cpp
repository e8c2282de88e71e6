#include "line/sus_line.hpp"

#include <cstring>

#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace vorlia {

namespace {

bool is_ascii_word(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

SusLine comment(std::string_view line) { return SusLine{SusLineForm::comment, "comment", line}; }

SusLine from_match(SusLineForm form, const PatternMatch& m) { return SusLine{form, m.groups[1], m.groups[2]}; }

}  // namespace

std::string_view take_sus_line(std::string_view& rest) noexcept {
  const void* feed = std::memchr(rest.data(), '\n', rest.size());
  size_t length = feed ? static_cast<size_t>(static_cast<const char*>(feed) - rest.data()) : rest.size();
  std::string_view line = rest.substr(0, length);
  rest.remove_prefix(feed ? length + 1 : length);
  if (feed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

SusLine classify_sus_line(std::string_view raw_line, SusMatcher& matcher) {
  std::string_view line = trim_unicode_space(raw_line);
  if (line.empty() || line.front() != '#') return comment(line);
  // Both forms are "#", a run of word characters, then white space or a
  // colon. When the run and the character after it are ASCII, that character
  // alone tells which pattern can match; otherwise both are tried in order.
  size_t i = 1;
  while (i < line.size() && is_ascii_word(static_cast<unsigned char>(line[i]))) ++i;
  bool ascii_stop = i < line.size() && static_cast<unsigned char>(line[i]) < 0x80;
  if (i == line.size() ||
      (ascii_stop && (i == 1 || (line[i] != ':' && !is_ascii_space(static_cast<unsigned char>(line[i]))))))
    return comment(line);
  if (ascii_stop) {
    // With the rest of the line ASCII too, both patterns come down to this.
    size_t value = line[i] == ':' ? i + 1 : i;
    while (value < line.size() && is_ascii_space(static_cast<unsigned char>(line[value]))) ++value;
    if (is_ascii(line.substr(value)))
      return SusLine{line[i] == ':' ? SusLineForm::colon : SusLineForm::space, line.substr(1, i - 1),
                     line.substr(value), true};
  }
  PatternMatch m;
  bool try_space = !ascii_stop || line[i] != ':';
  bool try_colon = !ascii_stop || line[i] == ':';
  if (try_space && matcher.match(SusPattern::space_line, line, m)) return from_match(SusLineForm::space, m);
  if (try_colon && matcher.match(SusPattern::colon_line, line, m)) return from_match(SusLineForm::colon, m);
  return comment(line);
}

std::vector<SusLine> split_sus_lines(std::string_view text, SusMatcher& matcher) {
  std::vector<SusLine> lines;
  while (!text.empty()) lines.push_back(classify_sus_line(take_sus_line(text), matcher));
  return lines;
}

}  // namespace vorlia
