/*
 * Checks how read_rebase turns JSON text into a Rebase. Malformed JSON comes back as an error,
 * while wrong shapes and wrong types leave defaults in place. The offset, the events array and the
 * meta object are each covered.
 */
#include <gtest/gtest.h>

#include <string>

#include "rebase/read_rebase.hpp"

using namespace vorlia;

namespace {

// Returns a default Rebase after a non-fatal failure, so the caller's later checks still run on an
// empty value.
Rebase read(std::string_view text) {
  auto rebase = read_rebase(text);
  if (!rebase) {
    ADD_FAILURE() << json_error_text(rebase.error()) << " for " << text;
    return {};
  }
  return std::move(*rebase);
}

TEST(RebaseRead, InvalidJsonIsTheReadersError) {
  auto rebase = read_rebase("{\"offset\": }");
  ASSERT_FALSE(rebase);
  // Messages are the JSON reader's own, with line and column; empty input reports column 0.
  EXPECT_EQ(json_error_text(rebase.error()), "expected value at line 1 column 12");
  EXPECT_EQ(json_error_text(read_rebase("").error()), "EOF while parsing a value at line 1 column 0");
}

TEST(RebaseRead, NonObjectsAndWrongTypesAreEmpty) {
  // Arrays, numbers, null, strings and an empty object all read as an empty Rebase, and so do
  // fields of the wrong JSON type.
  for (const char* text : {"[]", "1", "null", "\"{}\"", "{}", R"({"offset": "1", "events": {}, "meta": []})"}) {
    Rebase rebase = read(text);
    EXPECT_EQ(rebase.offset, 0.0) << text;
    EXPECT_TRUE(rebase.events.empty()) << text;
    EXPECT_FALSE(rebase.meta.title || rebase.meta.basebpm) << text;
  }
}

TEST(RebaseRead, OffsetTakesAnyNumber) {
  EXPECT_EQ(read(R"({"offset": 1})").offset, 1.0);
  EXPECT_EQ(read(R"({"offset": -0.25})").offset, -0.25);
  EXPECT_EQ(read(R"({"offset": 18446744073709551615})").offset, 18446744073709551615.0);
  // Key names match exactly, so "Offset" is ignored, and of the two "offset" keys the later one,
  // 1.5, wins.
  EXPECT_EQ(read(R"({"Offset": 3, "offset": 2, "offset": 1.5})").offset, 1.5);
}

TEST(RebaseRead, Events) {
  // The bare 7 still takes a default slot, so six entries give six events. Quoted numbers, a
  // decimal sentenceLength and a numeric section are dropped, and "speed" leaves speed unset.
  Rebase rebase = read(R"({"events": [
      {"bar": 2.5, "bpm": 150, "barLength": 3, "sentenceLength": 4, "section": "A", "text": "go", "speed": 2},
      {"bar": "1", "bpm": "60", "sentenceLength": 4.0, "section": 1},
      7,
      {"sentenceLength": 4294967298, "barLength": 0.75},
      {"sentenceLength": 9223372036854775808},
      {"sentenceLength": -1, "bar": -0.5}]})");
  ASSERT_EQ(rebase.events.size(), 6u);
  const Event& full = rebase.events[0];
  EXPECT_EQ(full.bar, (Fraction{5, 2}));
  EXPECT_EQ(full.bpm, (Fraction{150, 1}));
  EXPECT_EQ(detail_of(full).bar_length, (Fraction{3, 1}));
  EXPECT_EQ(detail_of(full).sentence_length, 4);
  EXPECT_EQ(detail_of(full).section, "A");
  EXPECT_EQ(detail_of(full).text, "go");
  EXPECT_FALSE(detail_of(full).speed);
  EXPECT_EQ(rebase.events[1], Event{});
  EXPECT_EQ(rebase.events[2], Event{});
  // 4294967298 is 2^32 + 2 and comes out as 2, while 2^63 does not fit and leaves sentenceLength
  // unset.
  EXPECT_EQ(detail_of(rebase.events[3]).sentence_length, 2);
  EXPECT_EQ(detail_of(rebase.events[3]).bar_length, (Fraction{3, 4}));
  EXPECT_FALSE(detail_of(rebase.events[4]).sentence_length);
  EXPECT_EQ(detail_of(rebase.events[5]).sentence_length, -1);
  EXPECT_EQ(rebase.events[5].bar, (Fraction{-1, 2}));
}

TEST(RebaseRead, MetaEntriesApplyLikeHeadersInKeyOrder) {
  Meta meta = read(R"({"meta": {
      "title": "lower", "TITLE": "upper", "artist": "first", "artist": "last",
      "basebpm": 150, "movieoffset": "1/0", "waveoffset": 0.5, "wave": 12345678901234567890,
      "designer": true, "genre": null, "jacket": ["x"], "unknown": "u", "subtitle": ""}})")
                  .meta;
  // Names match in any case and apply in key order, so TITLE overrides title. True, null and
  // arrays set nothing, and a number given for a text field keeps its written digits.
  EXPECT_EQ(meta.title, "upper");
  EXPECT_EQ(meta.artist, "last");
  EXPECT_EQ(meta.basebpm, 150.0);
  EXPECT_FALSE(meta.movieoffset);
  EXPECT_EQ(meta.waveoffset, "0.5");
  EXPECT_EQ(meta.wave, "12345678901234567890");
  EXPECT_FALSE(meta.designer || meta.genre || meta.jacket);
  EXPECT_EQ(read(R"({"meta": {"subtitle": ""}})").meta.subtitle, "");

  // A quoted fraction or decimal reads with its blanks trimmed. 1e21 is capped at the largest
  // int64_t, and a zero denominator or a word leaves basebpm unset.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {R"("3/2")", 1.5}, {R"(" 0.25 ")", 0.25},      {"1e21", 9223372036854775807.0},
      {"-2", -2.0},      {R"("1/0")", std::nullopt}, {R"("abc")", std::nullopt},
      {R"("0/5")", 0.0},
  };
  for (auto [value, expected] : numbers) {
    std::string text = std::string(R"({"meta": {"basebpm": )") + value + "}}";
    EXPECT_EQ(read(text).meta.basebpm, expected) << value;
  }
}

}  // namespace
