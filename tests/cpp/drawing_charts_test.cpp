/*
 * Checks that drawing charts to SVG gives well-formed XML, as judged by XmlChecker. XmlChecker is
 * a small single-pass parser: it first validates the whole document's UTF-8 and XML characters,
 * then walks text runs and tags with a byte cursor and a stack of open element names. Every chart
 * file under the shared charts folder is opened and drawn twice, once with skill, music metadata
 * and a lyric and once with default options and no lyric. Four hundred seeded HostileScore cases
 * are then drawn with random options; each must either be refused or be well-formed and no longer
 * than the bound document_size reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chart/open_chart.hpp"
#include "drawing/render_svg.hpp"
#include "lyric/lyric.hpp"

using namespace vorlia;

namespace {

// A strict check of the XML the renderer writes: UTF-8 characters that XML
// allows, matching tags under one root, quoted and unique attributes, and
// only the five predefined or numeric entities.
class XmlChecker {
 public:
  // The checker keeps a view into the document, not a copy, so the text must outlive it; check()
  // moves at_ and fills stack_, so each checker serves one call.
  explicit XmlChecker(std::string_view document) : doc_(document) {}

  // Returns an empty string when the document passes, or else the first fault with a byte
  // position. Declarations, comments, CDATA and doctypes all fail, since '?' and '!' cannot begin
  // a name, so the renderer must write none of them. An empty document fails as unclosed elements.
  std::string check() {
    // Characters are checked over the whole document before any tag is read; a fault found there
    // reports its own byte index, not at_.
    if (auto fault = check_characters(); !fault.empty()) return fault;
    // Set when the last open element closes or a self-closing tag stands at top level; any later
    // '<' is a second root, though whitespace may still follow.
    bool root_closed = false;
    while (at_ < doc_.size()) {
      if (doc_[at_] != '<') {
        size_t end = doc_.find('<', at_);
        // When no '<' follows, end is npos and substr clamps the count, so the text runs to the
        // end of the document.
        std::string_view text = doc_.substr(at_, end - at_);
        // Only whitespace may stand before the root or after it.
        if (stack_.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos)
          return fail("text outside the root");
        if (text.find("]]>") != std::string_view::npos) return fail("]]> in text");
        if (auto fault = check_entities(text); !fault.empty()) return fault;
        at_ = end == std::string_view::npos ? doc_.size() : end;
        continue;
      }
      if (root_closed) return fail("second root");
      if (doc_.substr(at_, 2) == "</") {
        at_ += 2;
        std::string_view name = read_name();
        // An end tag allows no space before '>', so "</a >" fails here.
        if (name.empty() || at_ >= doc_.size() || doc_[at_] != '>') return fail("bad end tag");
        ++at_;
        // The name must equal the innermost open element, so "<a><b></a></b>" fails at its first
        // end tag.
        if (stack_.empty() || stack_.back() != name) return fail("unmatched end tag " + std::string(name));
        stack_.pop_back();
        root_closed = stack_.empty();
        continue;
      }
      ++at_;
      std::string_view name = read_name();
      if (name.empty()) return fail("bad start tag");
      std::vector<std::string_view> attributes;
      for (;;) {
        // The count of skipped spaces is kept so that an attribute glued to the previous value, as
        // in x="1"y="2", can be refused below.
        size_t spaces = skip_space();
        if (at_ >= doc_.size()) return fail("open tag at end");
        if (doc_.substr(at_, 2) == "/>") {
          at_ += 2;
          // A self-closing tag is never pushed; at top level it is the whole root.
          root_closed = stack_.empty();
          break;
        }
        if (doc_[at_] == '>') {
          ++at_;
          stack_.push_back(name);
          break;
        }
        if (spaces == 0) return fail("attribute without space");
        std::string_view attribute = read_name();
        // Values must use double quotes with '=' directly after the name and no space around it;
        // single quotes fail here.
        if (attribute.empty() || doc_.substr(at_, 2) != "=\"") return fail("bad attribute in " + std::string(name));
        for (std::string_view seen : attributes)
          if (seen == attribute) return fail("repeated attribute " + std::string(attribute));
        attributes.push_back(attribute);
        at_ += 2;
        // The value ends at the next double quote, so a quote inside a value must be written as
        // &quot;.
        size_t close = doc_.find('"', at_);
        if (close == std::string_view::npos) return fail("unterminated attribute");
        std::string_view value = doc_.substr(at_, close - at_);
        if (value.find('<') != std::string_view::npos) return fail("< in attribute");
        if (auto fault = check_entities(value); !fault.empty()) return fault;
        // Only width and height are checked for a leading minus; other attributes may be negative.
        if ((attribute == "width" || attribute == "height") && value.starts_with('-'))
          return fail("negative " + std::string(attribute));
        at_ = close + 1;
      }
    }
    if (!stack_.empty() || !root_closed) return fail("unclosed elements");
    return {};
  }

 private:
  // at_ is where the cursor stands when the fault is found, which may lie past the start of the
  // faulty construct.
  std::string fail(const std::string& what) const { return what + " at byte " + std::to_string(at_); }

  // Names use ASCII only: letters, '_' and ':' may start one, and digits, '-' and '.' may also
  // follow.
  static bool name_char(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }

  // Returns an empty view when the cursor is not on a name start, which every caller treats as a
  // fault.
  std::string_view read_name() {
    size_t begin = at_;
    while (at_ < doc_.size() && name_char(doc_[at_], at_ == begin)) ++at_;
    return doc_.substr(begin, at_ - begin);
  }

  // Returns how many whitespace bytes were skipped; zero matters to the attribute loop.
  size_t skip_space() {
    size_t begin = at_;
    while (at_ < doc_.size() && (doc_[at_] == ' ' || doc_[at_] == '\t' || doc_[at_] == '\n' || doc_[at_] == '\r'))
      ++at_;
    return at_ - begin;
  }

  // Every '&' must begin one of the five predefined entities, or else '#', some characters and a
  // ';'. For "&#38;" the semicolon lies at index 3 of rest, above 1, so it passes; "&#;" puts it
  // at index 1 and fails. The fault message quotes up to eight bytes from the '&'.
  std::string check_entities(std::string_view text) const {
    for (size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
      std::string_view rest = text.substr(amp + 1);
      bool known = false;
      for (std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        known = known || rest.starts_with(entity);
      if (!known && rest.starts_with('#')) {
        size_t semicolon = rest.find(';');
        known = semicolon != std::string_view::npos && semicolon > 1;
      }
      if (!known) return "bad entity near " + std::string(text.substr(amp, 8));
    }
    return {};
  }

  // Decodes UTF-8 by its lead byte: below 0x80 one byte, 0xC2 to 0xDF two, 0xE0 to 0xEF three,
  // 0xF0 and up four. Continuation bytes and the leads 0xC0 and 0xC1 get length 0 and fail. Each
  // code point must fall in the XML character ranges, so controls other than tab, LF and CR, the
  // surrogates, U+FFFE and U+FFFF are refused; the bytes ED A0 80 decode to 0xD800 and fail.
  std::string check_characters() const {
    for (size_t i = 0; i < doc_.size();) {
      auto byte = [&](size_t k) { return static_cast<unsigned char>(doc_[k]); };
      unsigned char b0 = byte(i);
      size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
      // A sequence cut off by the end of the document fails here instead of being read past the
      // end.
      if (length == 0 || i + length > doc_.size()) return "bad UTF-8 at byte " + std::to_string(i);
      // The lead byte keeps its payload bits: five for two-byte, four for three-byte and three for
      // four-byte sequences; each continuation byte then adds six more.
      char32_t c = length == 1 ? b0 : length == 2 ? b0 & 0x1F : length == 3 ? b0 & 0x0F : b0 & 0x07;
      for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return "bad UTF-8 at byte " + std::to_string(i);
        c = c << 6 | (byte(i + k) & 0x3F);
      }
      bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                     (c >= 0x10000 && c <= 0x10FFFF);
      if (!allowed) return "character not allowed in XML at byte " + std::to_string(i);
      i += length;
    }
    return {};
  }

  std::string_view doc_;
  size_t at_ = 0;
  std::vector<std::string_view> stack_;
};

// One document that must pass, then one for each fault: crossed tags, an unknown entity, a
// repeated attribute, two roots, '<' in a value, a control character, a negative width, an
// unclosed element, "]]>" in text and an attribute with no space before it.
TEST(DrawingXmlChecker, CatchesFaults) {
  EXPECT_EQ(XmlChecker("<a x=\"1\"><b/>t&amp;</a>").check(), "");
  for (std::string_view bad : {"<a><b></a></b>", "<a>&x</a>", "<a x=\"1\" x=\"2\"/>", "<a/><b/>", "<a x=\"<\"/>",
                               "<a>\x01</a>", "<a width=\"-3\"/>", "<a>", "<a>]]></a>", "<a x=\"1\"y=\"2\"/>"})
    EXPECT_NE(XmlChecker(bad).check(), "") << bad;
}

// Resolved from this source file's path as recorded at compile time: three levels up, then one
// more through "..", into shared/charts.
std::filesystem::path charts_folder() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / ".." / "shared" / "charts";
}

// Collects regular files directly inside the sus and json subfolders and skips a missing
// subfolder; sorting fixes the order, which directory_iterator leaves unspecified.
std::vector<std::filesystem::path> chart_files() {
  std::vector<std::filesystem::path> files;
  for (const char* kind : {"sus", "json"}) {
    std::filesystem::path folder = charts_folder() / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DrawingRealCharts, EveryChartDrawsWellFormedXml) {
  const std::vector<std::filesystem::path> files = chart_files();
  // Without chart files the test is skipped, not failed.
  if (files.empty()) GTEST_SKIP() << "shared charts not present";
  OptionArguments arguments;
  arguments.skill = true;
  arguments.music_meta = MusicMeta{{0.1, 0.2, 0.3}, {0.1, 0.25}, 90.0, 0.05};
  // overlay turns on skill and music metadata; the second pass below uses default-constructed
  // options instead.
  const DrawingOptions overlay = build_options(arguments);
  // The lyric carries '<', '>' and '&', so drawing it exercises escaping.
  const Lyric lyric = read_lyric("0: la/<li>/&\n4: x\n9: a//b\n");
  for (const auto& file : files) {
    auto score = open_chart(file.string());
    ASSERT_TRUE(score.has_value()) << file << ": " << score.error().text;
    // One caches object per file, passed to both renders of that file.
    TimeCaches caches;
    // A null entry means the plain pass: default DrawingOptions and no lyric.
    for (const DrawingOptions* options : {&overlay, static_cast<const DrawingOptions*>(nullptr)}) {
      DrawingOptions plain;
      auto svg = render_svg(*score, caches, options ? &lyric : nullptr, options ? *options : plain);
      ASSERT_TRUE(svg.has_value()) << file << ": " << svg.error().text;
      EXPECT_EQ(XmlChecker(*svg).check(), "") << file;
      // A score with active notes must reference a notes symbol through a <use> element.
      if (!score->active_notes.empty()) {
        EXPECT_NE(svg->find("<use href=\"#notes-"), std::string::npos) << file;
      }
    }
  }
}

}  // namespace

namespace {

// Scores no reader makes: links to anything (cycles, non-slides, itself),
// odd type codes, widths and lanes, zero and negative tempos and bar lengths,
// NaN speeds, markup in labels, and odd option values. Drawing must give a
// well-formed document or an error value, never a crash.
class HostileScore {
 public:
  // Seeding std::mt19937 makes each seed yield the same score and options on every run, so a seed
  // named in a failure can be replayed.
  explicit HostileScore(uint32_t seed) : random_(seed) {}

  // Builds 0 to 30 notes with links among them, an active subset sorted by bar, and 0 to 8 events,
  // then passes the score through normalize_events once all events are in.
  Score make() {
    Score score;
    const int count = pick(0, 30);
    for (int i = 0; i < count; ++i) {
      Note note;
      note.bar = bar();
      note.lane = pick(-2, 16);
      note.width = pick(-2, 14);
      note.type = note_code(pick(0, 9));
      NoteLinks links;
      // Choice 0 keeps the default kind with no links; 1 makes a directional note linked to a tap;
      // 2 makes a slide with all four links and a random guide flag.
      switch (pick(0, 2)) {
        case 0:
          break;
        case 1:
          note.kind = NoteKind::directional;
          links.tap = link(count);
          break;
        default:
          note.kind = NoteKind::slide;
          links.tap = link(count);
          links.directional = link(count);
          links.next = link(count);
          links.head = link(count);
          note.guide = pick(0, 1) == 1;
      }
      add_note(score, note, links);
    }
    // Each note becomes active with a chance of three in four, since pick(0, 3) is nonzero for
    // three of its four values.
    for (int i = 0; i < count; ++i)
      if (pick(0, 3) != 0) score.active_notes.push_back(uint32_t(i));
    // The stable sort orders active notes by bar and keeps index order among notes on the same
    // bar.
    std::stable_sort(score.active_notes.begin(), score.active_notes.end(),
                     [&](uint32_t a, uint32_t b) { return score.notes[a].bar < score.notes[b].bar; });
    const int events = pick(0, 8);
    for (int i = 0; i < events; ++i) {
      Event event;
      event.bar = bar();
      // Each event field is set by its own draw, so an event may carry none of them or several.
      if (pick(0, 2) == 0) event.bpm = choose<Fraction>({{0, 1}, {60, 1}, {1, 3}, {-60, 1}, {999, 7}});
      if (pick(0, 2) == 0)
        own_detail(event).bar_length = choose<Fraction>({{0, 1}, {3, 1}, {7, 2}, {1, 4}, {64, 1}, {-4, 1}});
      if (pick(0, 3) == 0)
        own_detail(event).speed = choose<double>({0.0, std::numeric_limits<double>::quiet_NaN(), 1e300, -1.5, 2.5});
      if (pick(0, 3) == 0) own_detail(event).sentence_length = choose<int32_t>({0, 1, 3, -2, 7});
      if (pick(0, 3) == 0) own_detail(event).section = choose<std::string>({"", "A", "<b>&\"\x01"});
      if (pick(0, 2) == 0) own_detail(event).text = choose<std::string>({"", "SKILL", "SUPER FEVER!!", "]]>"});
      score.events.push_back(event);
    }
    normalize_events(score);
    return score;
  }

  // Each field is drawn from a list that mixes ordinary values with zero, negative, NaN or very
  // large ones; music metadata is present half the time.
  DrawingOptions options() {
    DrawingOptions options;
    options.lane_width = choose<int32_t>({16, 0, -8, 40, 1});
    options.note_size = choose<int32_t>({16, 0, -16, 300});
    options.time_height = choose<double>({360.0, 0.0, -360.0, std::numeric_limits<double>::quiet_NaN(), 1e-3});
    options.skill = pick(0, 1) == 1;
    if (pick(0, 1) == 1) options.music_meta = MusicMeta{{0.5, 0.125}, {0.5}, choose<double>({0.0, -5.0, 1e300}), 0.25};
    return options;
  }

 private:
  // Both bounds are inclusive; each call builds a fresh distribution over the shared engine.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  // Gives kNoNote one time in four, and always when count is 0, which also keeps pick(0, -1) from
  // being called. Otherwise it gives any note index, including the note's own or one not yet made.
  int32_t link(int count) { return pick(0, 3) == 0 || count == 0 ? kNoNote : pick(0, count - 1); }
  // Numerators run from -24 to 120 over one of seven denominators, so bars may be negative,
  // fractional or far past the notes.
  Fraction bar() { return *new_fraction(pick(-24, 120), choose<int64_t>({1, 2, 3, 4, 7, 8, 192})); }
  template <class T>
  T choose(std::initializer_list<T> values) {
    // Picks each listed value with equal chance.
    return *(values.begin() + pick(0, int(values.size()) - 1));
  }

  std::mt19937 random_;
};

// Odd seeds draw with the lyric, which has a line beginning with -1 and one holding "]]>". A
// refused drawing is accepted as is. A drawn one must be well-formed, and document_size, run first
// on the same caches, must then have succeeded with a bound at least the output's length.
TEST(DrawingHostileScores, WellFormedOrRefused) {
  const Lyric lyric = read_lyric("0: a/<b>/c\n-1: x\n3: ]]>\n");
  for (uint32_t seed = 0; seed < 400; ++seed) {
    HostileScore maker(seed);
    Score score = maker.make();
    const DrawingOptions options = maker.options();
    TimeCaches caches;
    auto size = document_size(score, caches, seed % 2 ? &lyric : nullptr, options);
    auto svg = render_svg(score, caches, seed % 2 ? &lyric : nullptr, options);
    if (svg) {
      EXPECT_EQ(XmlChecker(*svg).check(), "") << "seed " << seed;
      ASSERT_TRUE(size.has_value()) << "seed " << seed;
      EXPECT_GE(size->bound, svg->size()) << "seed " << seed;
    }
  }
}

}  // namespace
