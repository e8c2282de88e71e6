/*
 * Checks the SUS line reader stage by stage. take_sus_line splits text into lines, and
 * classify_sus_line sorts each line into a space, colon or comment form with a key and a value.
 * sus_line_items then turns a classified line into typed SusItem values and hands them to a sink
 * one at a time. The tests cover bar lengths, notes, tempo definitions and references, speed
 * tables, headers (with header_meta mapping them onto Meta), and the request and hi-speed options,
 * building one SusMatcher per line for both calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "line/sus_item.hpp"
#include "line/sus_line.hpp"
#include "score/meta_names.hpp"
#include "test_values.hpp"

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

struct Collect final : SusItemSink {
  // Moves each item out as it arrives, leaving the argument moved-from.
  void take(SusItem& item) override { items.push_back(std::move(item)); }
  std::vector<SusItem> items;
};

// Classifies the line first, then builds items from that result with the same matcher.
std::vector<SusItem> items_of(std::string_view line) {
  SusMatcher matcher;
  Collect collect;
  sus_line_items(classify_sus_line(line, matcher), matcher, collect);
  return std::move(collect.items);
}

template <class Kind>
std::vector<Kind> all_of_kind(const std::vector<SusItem>& items) {
  // Records a failure for each item of another kind but still returns the items that match, so a
  // later count check reports the mismatch too.
  std::vector<Kind> found;
  for (const SusItem& item : items) {
    EXPECT_TRUE(std::holds_alternative<Kind>(item));
    if (auto* k = std::get_if<Kind>(&item)) found.push_back(*k);
  }
  return found;
}

}  // namespace

TEST(SusLineSplit, LineFeedsEndLinesAndCarriageReturnsBelongToThem) {
  // Only a line feed ends a line, and a carriage return just before it is dropped. A lone carriage
  // return, as in c\rd, stays in the line, and two line feeds in a row give an empty line.
  std::string_view text = "a\r\nb\n\nc\rd\r\ne";
  std::vector<std::string_view> lines;
  while (!text.empty()) lines.push_back(take_sus_line(text));
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "", "c\rd", "e"}));
  // Text that ends in a line feed stops there, with no extra empty line.
  text = "x\n";
  EXPECT_EQ(take_sus_line(text), "x");
  EXPECT_TRUE(text.empty()) << "no empty line after the last line ending";
}

struct ClassifyCase {
  const char* name;
  std::string_view line;
  SusLineForm form;
  std::string_view key;
  std::string_view value;
};

class SusLineClassify : public testing::TestWithParam<ClassifyCase> {};

TEST_P(SusLineClassify, GivesFormKeyAndValue) {
  SusMatcher matcher;
  SusLine line = classify_sus_line(GetParam().line, matcher);
  EXPECT_EQ(line.form, GetParam().form);
  EXPECT_EQ(line.key, GetParam().key);
  EXPECT_EQ(line.value, GetParam().value);
}

// Space form applies when blanks follow the key, colon form otherwise, and a blank before any
// colon keeps space form. Blanks, Unicode ones included, are trimmed at both ends. A key with no
// value, a key containing anything but letters or digits, invalid UTF-8, or a leading byte order
// mark makes the whole trimmed line a comment with key "comment".
INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineClassify,
    testing::Values(
        ClassifyCase{"SpaceForm", "#TITLE \"x\"", SusLineForm::space, "TITLE", "\"x\""},
        ClassifyCase{"ColonForm", "#00002: 4", SusLineForm::colon, "00002", "4"},
        ClassifyCase{"ColonWithoutBlank", "#00002:4", SusLineForm::colon, "00002", "4"},
        ClassifyCase{"ColonEmptyValue", "#00002:", SusLineForm::colon, "00002", ""},
        ClassifyCase{"ColonKeepsInnerBlanks", "#TITLE:   x  y", SusLineForm::colon, "TITLE", "x  y"},
        ClassifyCase{"SpaceWinsOverColonInValue", "#TITLE a: b", SusLineForm::space, "TITLE", "a: b"},
        ClassifyCase{"TrimmedBothEnds", " \t#TITLE  Song \r", SusLineForm::space, "TITLE", "Song"},
        ClassifyCase{"TrimmedUnicodeBlanks", "\u3000#TITLE Song\u00a0", SusLineForm::space, "TITLE", "Song"},
        ClassifyCase{"UnicodeBlankSeparates", "#TITLE\u3000Song", SusLineForm::space, "TITLE", "Song"},
        ClassifyCase{"UnicodeBlankAfterColon", "#TIL00:\u2003\"\"", SusLineForm::colon, "TIL00", "\"\""},
        ClassifyCase{"KeyAlone", "#END", SusLineForm::comment, "comment", "#END"},
        ClassifyCase{"KeyWithBlanksOnly", "#PLAYLEVEL   ", SusLineForm::comment, "comment", "#PLAYLEVEL"},
        ClassifyCase{"NoKey", "# TITLE x", SusLineForm::comment, "comment", "# TITLE x"},
        ClassifyCase{"KeyWithPunctuation", "#A-B x", SusLineForm::comment, "comment", "#A-B x"},
        ClassifyCase{"NoNumberSign", "TITLE x", SusLineForm::comment, "comment", "TITLE x"},
        ClassifyCase{"ByteOrderMark", "\xEF\xBB\xBF#TITLE x", SusLineForm::comment, "comment", "\xEF\xBB\xBF#TITLE x"},
        ClassifyCase{"UnicodeKey", "#T\u0130TLE x", SusLineForm::space, "T\u0130TLE", "x"},
        ClassifyCase{"UnicodeDigitsKey", "#\u0661\u0662\u066312: 11", SusLineForm::colon, "\u0661\u0662\u066312", "11"},
        ClassifyCase{"InvalidUtf8InKey", "#A\xFF x", SusLineForm::comment, "comment", "#A\xFF x"},
        ClassifyCase{"InvalidUtf8InValue", "#TITLE a\xFF", SusLineForm::comment, "comment", "#TITLE a\xFF"},
        ClassifyCase{"Empty", "", SusLineForm::comment, "comment", ""}),
    [](const testing::TestParamInfo<ClassifyCase>& row) { return std::string(row.param.name); });

struct BarLengthCase {
  const char* name;
  std::string_view line;
  int64_t measure;
  Fraction length;
};

class SusLineBarLength : public testing::TestWithParam<BarLengthCase> {};

TEST_P(SusLineBarLength, GivesOneLength) {
  auto lengths = all_of_kind<BarLength>(items_of(GetParam().line));
  ASSERT_EQ(lengths.size(), 1u);
  EXPECT_EQ(lengths[0].measure, GetParam().measure);
  EXPECT_EQ(lengths[0].length, GetParam().length);
}

// The measure comes from the key's first three characters, so 017 gives 17, and Unicode digits
// there give 0. Values read as integers, fractions or decimals; an empty or unreadable value, a
// zero denominator, or an integer past 64 bits gives the default 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineBarLength,
    testing::Values(
        BarLengthCase{"Integer", "#00002: 3", 0, frac(3)}, BarLengthCase{"MeasureFromKey", "#01702: 5", 17, frac(5)},
        BarLengthCase{"Fraction", "#00102: 7/2", 1, frac(7, 2)}, BarLengthCase{"Decimal", "#00002: 3.0", 0, frac(3)},
        BarLengthCase{"SmallDecimal", "#00302: 0.08333333333333333333333333333", 3, frac(1, 12)},
        BarLengthCase{"Negative", "#00002: -2", 0, frac(-2)}, BarLengthCase{"Empty", "#00002:", 0, frac(4)},
        BarLengthCase{"Word", "#00002: four", 0, frac(4)}, BarLengthCase{"ZeroDenominator", "#00002: 1/0", 0, frac(4)},
        BarLengthCase{"IntegerBeyond64Bits", "#00002: 99999999999999999999", 0, frac(4)},
        BarLengthCase{"UnicodeDigitMeasure", "#\u0661\u0662\u066302: 3", 0, frac(3)}),
    [](const testing::TestParamInfo<BarLengthCase>& row) { return std::string(row.param.name); });

struct NoteRow {
  size_t kind;  // SusNoteKind
  Fraction bar;
  int32_t lane, width, type, channel;
  bool guide;
};

struct NoteCase {
  const char* name;
  std::string_view line;
  std::vector<NoteRow> notes;
};

class SusLineNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(SusLineNotes, GivesNotesFromPairs) {
  auto notes = all_of_kind<SusNote>(items_of(GetParam().line));
  ASSERT_EQ(notes.size(), GetParam().notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    const SusNote& note = notes[i];
    const NoteRow& row = GetParam().notes[i];
    EXPECT_EQ(size_t(note.kind), row.kind) << i;
    EXPECT_EQ(note.bar, row.bar) << i;
    EXPECT_EQ(note.lane, row.lane) << i;
    EXPECT_EQ(note.width, row.width) << i;
    EXPECT_EQ(note.type, row.type) << i;
    EXPECT_EQ(note.channel, row.channel) << i;
    EXPECT_EQ(note.guide, row.guide) << i;
  }
}

// Positions in SusNoteKind, compared with size_t(note.kind).
constexpr size_t kTap = 0, kDirectional = 1, kSlide = 2;

// Each pair is type then width, both in base 36 and in either letter case, placed at the measure
// plus the pair's character offset over the character count: in 001400, pair 14 sits at 2/6 = 1/3.
// Pairs of 00 are skipped but still take up room, a trailing odd character is ignored, and
// characters that are not base-36 digits read as 0. In these cases the key's fourth character 1
// gives a tap, 5 a directional, 3 a slide and 9 a guide slide. The fifth character gives the lane
// (a Unicode one reads as 0), and a sixth gives a slide's channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineNotes,
    testing::Values(NoteCase{"TwoTaps",
                             "#00112: 1020",
                             {{kTap, frac(1), 2, 0, 1, 0, false}, {kTap, frac(3, 2), 2, 0, 2, 0, false}}},
                    NoteCase{"ZeroPairsCountInPositions", "#00012: 001400", {{kTap, frac(1, 3), 2, 4, 1, 0, false}}},
                    NoteCase{"OddLengthLastIgnored",
                             "#00012: 10203",
                             {{kTap, frac(0), 2, 0, 1, 0, false}, {kTap, frac(2, 5), 2, 0, 2, 0, false}}},
                    NoteCase{"LetterLane", "#0001b: 13", {{kTap, frac(0), 11, 3, 1, 0, false}}},
                    NoteCase{"Base36Digits", "#00010: zZ", {{kTap, frac(0), 0, 35, 35, 0, false}}},
                    NoteCase{"OtherCharactersAreZero", "#00012: -1", {{kTap, frac(0), 2, 1, 0, 0, false}}},
                    NoteCase{"InnerBlankIsACharacter",
                             "#00012: 1 13",
                             {{kTap, frac(0), 2, 0, 1, 0, false}, {kTap, frac(1, 2), 2, 3, 1, 0, false}}},
                    NoteCase{"UnicodeCharactersCountOnce",
                             "#00012: 1\u00e913",
                             {{kTap, frac(0), 2, 0, 1, 0, false}, {kTap, frac(1, 2), 2, 3, 1, 0, false}}},
                    NoteCase{"Directional", "#00253: 0012", {{kDirectional, frac(5, 2), 3, 2, 1, 0, false}}},
                    NoteCase{"Slide", "#00032a: 1300", {{kSlide, frac(0), 2, 3, 1, 10, false}}},
                    NoteCase{"Guide", "#00092b: 12", {{kSlide, frac(0), 2, 2, 1, 11, true}}},
                    NoteCase{"LaneZeroSlide", "#027302: 0058", {{kSlide, frac(27 * 2 + 1, 2), 0, 8, 5, 2, false}}},
                    NoteCase{"UnicodeLaneIsZero", "#0001\u00e9: 11", {{kTap, frac(0), 0, 1, 1, 0, false}}},
                    NoteCase{"UnicodeDigitMeasure", "#\u0661\u0662\u066312: 11", {{kTap, frac(0), 2, 1, 1, 0, false}}},
                    NoteCase{"AllZero", "#00012: 0000", {}}),
    [](const testing::TestParamInfo<NoteCase>& row) { return std::string(row.param.name); });

// A long line's length is factored once to place its pairs: every bar is
// still measure + i / count in lowest terms, whatever the count's factors.
struct LongLineCase {
  const char* name;
  size_t count;           // characters after the colon
  std::string_view last;  // the last character, outside every pair when count is odd
};

class SusLineLongNotes : public testing::TestWithParam<LongLineCase> {};

TEST_P(SusLineLongNotes, EveryBarInLowestTerms) {
  const size_t count = GetParam().count;
  std::string line = "#00712: ";
  std::vector<Fraction> bars;
  // i is each pair's character offset, so its note sits at 7 + i / count. Every seventh pair,
  // where i % 14 == 2, is written as 00 and only takes up room.
  for (size_t i = 0; i + 1 < count; i += 2) {
    // Some zero pairs, at no multiple of a small prime in particular.
    if (i % 14 == 2) {
      line += "00";
      continue;
    }
    line += "1" + std::to_string(i % 10 / 2);
    // The expected bar 7 + i / count, written as one fraction.
    bars.push_back(frac(int64_t(7 * count + i), int64_t(count)));
  }
  // An odd count leaves one character past the last pair. é takes two bytes but counts as one
  // character.
  if (count % 2 == 1) line += GetParam().last;
  const auto notes = all_of_kind<SusNote>(items_of(line));
  ASSERT_EQ(notes.size(), bars.size());
  for (size_t k = 0; k < bars.size(); ++k) ASSERT_EQ(notes[k].bar, bars[k]) << "note " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineLongNotes,
    testing::Values(LongLineCase{"PowerOfTwo", 65536, ""}, LongLineCase{"Prime", 65537, "1"},
                    LongLineCase{"ManySmallPrimes", 90090, ""}, LongLineCase{"OddPrimePower", 177147, "1"},
                    LongLineCase{"SquareOfAPrime", 66049, "1"}, LongLineCase{"PrimeAboveTheRoot", 66018, ""},
                    LongLineCase{"TwosAndAPrime", 65584, ""}, LongLineCase{"CountedInCharacters", 69615, "\u00e9"}),
    [](const testing::TestParamInfo<LongLineCase>& row) { return std::string(row.param.name); });

// #BPMxx takes exactly two base-36 digits as its identifier, so zz gives 35 * 36 + 35 = 1295, and
// reads the tempo as an exact fraction, so 137.5 gives 275/2. An unreadable tempo, another
// identifier length, a lowercase name, a zero denominator or an empty value gives no item.
TEST(SusLineTempo, DefinitionsReadAsFractions) {
  auto one = all_of_kind<BpmDefinition>(items_of("#BPM01: 120"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].identifier, 1);
  EXPECT_EQ(one[0].tempo, frac(120));
  auto half = all_of_kind<BpmDefinition>(items_of("#BPMzz: 241/2"));
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].identifier, 35 * 36 + 35);
  EXPECT_EQ(half[0].tempo, frac(241, 2));
  auto decimal = all_of_kind<BpmDefinition>(items_of("#BPM02:137.5"));
  ASSERT_EQ(decimal.size(), 1u);
  EXPECT_EQ(decimal[0].tempo, frac(275, 2));
  for (std::string_view line : {"#BPM01: fast", "#BPM1: 120", "#BPM001: 120", "#bpm01: 120", "#BPM01: 1/0", "#BPM01:"})
    EXPECT_TRUE(items_of(line).empty()) << line;
}

TEST(SusLineTempo, ReferencesSkipZeroPairs) {
  // Pairs 01, 00 and zz in a six-character value sit at 0/6, 2/6 and 4/6. The 00 pair is skipped,
  // giving bars 1 and 1 + 2/3 = 5/3, and left counts down from 2 to 1 over the references
  // produced.
  auto refs = all_of_kind<BpmReference>(items_of("#00108: 0100zz"));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].bar, frac(1));
  EXPECT_EQ(refs[0].identifier, 1);
  EXPECT_EQ(refs[1].bar, frac(5, 3));
  EXPECT_EQ(refs[1].identifier, 35 * 36 + 35);
  EXPECT_EQ(refs[0].left, 2u);
  EXPECT_EQ(refs[1].left, 1u);
}

struct SpeedCase {
  const char* name;
  std::string_view line;
  int32_t identifier;
  std::vector<std::tuple<int32_t, int32_t, double>> points;  // measure, tick, speed
};

class SusLineSpeedTable : public testing::TestWithParam<SpeedCase> {};

// Points come out sorted by measure, then tick, and ties keep their written order.
TEST_P(SusLineSpeedTable, GivesSortedPoints) {
  auto tables = all_of_kind<SpeedTable>(items_of(GetParam().line));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].identifier, GetParam().identifier);
  std::vector<std::tuple<int32_t, int32_t, double>> points;
  for (const SpeedPoint& p : tables[0].points) points.emplace_back(p.measure, p.tick, p.speed);
  EXPECT_EQ(points, GetParam().points);
}

// Each point is measure'tick:speed, with or without surrounding quotes. An unreadable speed
// becomes 1.0, a measure or tick that does not fit int32_t or uses Unicode digits becomes 0, and
// text between points is skipped. A speed runs up to a blank or comma, so 2;1'0:3 is unreadable
// and yields a single point.
INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineSpeedTable,
    testing::Values(
        SpeedCase{"Quoted", "#TIL00: \"0'0:1.0, 2'480:2.0\"", 0, {{0, 0, 1.0}, {2, 480, 2.0}}},
        SpeedCase{"UnreadableSpeed", "#TIL00: \"0'0:x\"", 0, {{0, 0, 1.0}}},
        SpeedCase{"SortedStably",
                  "#TIL0a: \"1'0:2, 0'5:3,0'5:4 0'1:-1e1\"",
                  10,
                  {{0, 1, -10.0}, {0, 5, 3.0}, {0, 5, 4.0}, {1, 0, 2.0}}},
        SpeedCase{"NumbersBeyond32Bits", "#TIL00: \"99999999999'2147483648:2\"", 0, {{0, 0, 2.0}}},
        SpeedCase{"Largest32Bit", "#TIL00: \"2147483647'2147483647:0.5\"", 0, {{2147483647, 2147483647, 0.5}}},
        SpeedCase{"GarbageBetween", "#TIL00: x1'2:3,;;4'5:6 x", 0, {{1, 2, 3.0}, {4, 5, 6.0}}},
        SpeedCase{"SpeedRunsToBlankOrComma", "#TIL00: 0'0:2;1'0:3", 0, {{0, 0, 1.0}}},
        SpeedCase{"UnicodeDigitsDoNotRead", "#TIL00: \"\u0661'\u0662:2\"", 0, {{0, 0, 2.0}}},
        SpeedCase{"Empty", "#TIL00: \"\"", 0, {}}, SpeedCase{"NothingAfterColon", "#TIL00:", 0, {}}),
    [](const testing::TestParamInfo<SpeedCase>& row) { return std::string(row.param.name); });

TEST(SusLineSpeedTable, InfinityAndNanRead) {
  auto tables = all_of_kind<SpeedTable>(items_of("#TIL00: \"0'0:inf, 0'1:NaN\""));
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].points.size(), 2u);
  // Speeds accept inf and NaN, as floating-point text parsing does.
  EXPECT_TRUE(std::isinf(tables[0].points[0].speed));
  EXPECT_TRUE(std::isnan(tables[0].points[1].speed));
}

struct MetaCase {
  const char* name;
  std::string_view line;
  Meta meta;
};

template <class T>
Meta meta_with(std::optional<T> Meta::* field, T value) {
  Meta meta;
  meta.*field = std::move(value);
  return meta;
}

Meta title(std::string text) { return meta_with(&Meta::title, std::move(text)); }

class SusLineMeta : public testing::TestWithParam<MetaCase> {};

TEST_P(SusLineMeta, GivesOneMetaField) {
  auto headers = all_of_kind<Header>(items_of(GetParam().line));
  ASSERT_EQ(headers.size(), 1u);
  // Only the fields the cases set are compared.
  auto field = header_meta(headers[0].name, headers[0].value);
  ASSERT_TRUE(field.has_value());
  const Meta& got = *field;
  const Meta& want = GetParam().meta;
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.jacket, want.jacket);
  EXPECT_EQ(got.waveoffset, want.waveoffset);
  EXPECT_EQ(got.movieoffset, want.movieoffset);
  EXPECT_EQ(got.basebpm, want.basebpm);
}

// Header names match in any case, and the Kelvin sign counts as K. One matching pair of outer
// quotes, double or single, is removed and what lies inside is kept as is; a lone quote leaves an
// empty value. WAVEOFFSET stays text while MOVIEOFFSET and BASEBPM read as numbers, and an
// unreadable BASEBPM still gives a Meta, with basebpm left unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, SusLineMeta,
    testing::Values(MetaCase{"Plain", "#TITLE Song", title("Song")}, MetaCase{"AnyCase", "#tItLe Song", title("Song")},
                    MetaCase{"DoubleQuoted", "#TITLE \"a \"b\" c\"", title("a \"b\" c")},
                    MetaCase{"SingleQuoted", "#TITLE 'x'", title("x")},
                    MetaCase{"MismatchedQuotes", "#TITLE 'x\"", title("'x\"")},
                    MetaCase{"EmptyQuotes", "#TITLE \"\"", title("")}, MetaCase{"LoneQuote", "#TITLE \"", title("")},
                    MetaCase{"BlanksInsideQuotesKept", "#TITLE \" x \"", title(" x ")},
                    MetaCase{"KelvinSign", "#JAC\u212aET j.png", meta_with(&Meta::jacket, std::string("j.png"))},
                    MetaCase{"WaveOffsetIsText", "#WAVEOFFSET -0.5", meta_with(&Meta::waveoffset, std::string("-0.5"))},
                    MetaCase{"MovieOffsetIsNumber", "#MOVIEOFFSET -0.5", meta_with(&Meta::movieoffset, -0.5)},
                    MetaCase{"BaseBpmFraction", "#BASEBPM 1/3", meta_with(&Meta::basebpm, 1.0 / 3.0)},
                    MetaCase{"BaseBpmQuoted", "#BASEBPM \"150\"", meta_with(&Meta::basebpm, 150.0)},
                    MetaCase{"BaseBpmZeroDenominator", "#BASEBPM 1/0", Meta{}},
                    MetaCase{"BaseBpmUnreadable", "#BASEBPM fast", Meta{}}),
    [](const testing::TestParamInfo<MetaCase>& row) { return std::string(row.param.name); });

TEST(SusLineMeta, OtherNamesGiveNothing) {
  // None of these produce an item: colon-form headers, a name with no value, request lines that
  // are unquoted, out of range or about another option, and these numeric keys.
  for (std::string_view line : {"#TITLE: Song", "#NOSPEED", "#REQUEST ticks_per_beat 480",
                                "#REQUEST \"ticks_per_beat 99999999999\"", "#REQUEST \"lane_offset 0\"", "#00020: 11",
                                "#00061: 11", "#00001: 11", "#0000: 11", "#000102: 11", "#X0012: 11"})
    EXPECT_TRUE(items_of(line).empty()) << line;
}

TEST(SusLineMeta, OtherHeadersGiveNoMetadata) {
  struct Row {
    std::string_view line, name, value;
  };
  // Names that are no meta field, including one spelled with a dotted capital I, still give a
  // Header with quotes removed, but header_meta maps them to nothing.
  for (Row row :
       {Row{"#T\u0130TLE Song", "T\u0130TLE", "Song"}, Row{"#TITLES 'x'", "TITLES", "x"},
        Row{"#VOLUME 100", "VOLUME", "100"}, Row{"#request \"ticks_per_beat 480\"", "request", "ticks_per_beat 480"}}) {
    auto headers = all_of_kind<Header>(items_of(row.line));
    ASSERT_EQ(headers.size(), 1u) << row.line;
    EXPECT_EQ(headers[0].name, row.name);
    EXPECT_EQ(headers[0].value, row.value);
    EXPECT_FALSE(header_meta(headers[0].name, headers[0].value).has_value()) << row.line;
  }
}

TEST(SusLineMeta, HeaderMetaTakesTheValueAsGiven) {
  // header_meta matches the name in any case but leaves quotes in the value; quotes are removed
  // only when the Header item is made.
  auto meta = header_meta("Title", "\"x\"");
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->title, "\"x\"");
  EXPECT_FALSE(header_meta("volume", "1").has_value());
}

TEST(SusLineOptions, RequestAndHiSpeed) {
  // Blanks inside the quoted request may repeat, and 0 is accepted.
  auto ticks = all_of_kind<TicksPerBeat>(items_of("#REQUEST \"ticks_per_beat   960\""));
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].value, 960);
  auto zero = all_of_kind<TicksPerBeat>(items_of("#REQUEST \"ticks_per_beat 0\""));
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].value, 0);

  // HISPEED reads a signed base-36 number, and 1.5 and zzzzzzz read as 0. NOSPEED gives a HiSpeed
  // with no value.
  std::vector<std::pair<std::string_view, std::optional<int32_t>>> speeds = {
      {"#HISPEED 01", 1},  {"#HISPEED zz", 35 * 36 + 35}, {"#HISPEED -a", -10},
      {"#HISPEED 1.5", 0}, {"#HISPEED zzzzzzz", 0},       {"#NOSPEED x", std::nullopt}};
  for (auto [line, value] : speeds) {
    auto found = all_of_kind<HiSpeed>(items_of(line));
    ASSERT_EQ(found.size(), 1u) << line;
    EXPECT_EQ(found[0].value, value) << line;
  }
}

TEST(SusLineItems, CommentsYieldNothing) {
  // Plain text and a key with no value both count as comments.
  EXPECT_TRUE(items_of("This file was generated by a tool").empty());
  EXPECT_TRUE(items_of("#END").empty());
}
