/*
 * Checks the timeline. merge_event folds events into a running state, build_timeline lays out
 * entries with exact times, and get_time, get_event, get_time_delta and time_seconds answer from
 * it through a TimeCaches object. The reverse lookup is checked as get_bar_by_time, which clamps,
 * and as strict_bar_by_time and bar_by_time over time_segments, which throw FractionError. A
 * step-by-step walk of the events is the reference for random event lists. Global operator new is
 * replaced so one test can count allocations, and limit_wide is compared with the 64-bit
 * limit_denominator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <random>

#include "score/score.hpp"
#include "score/timeline.hpp"
#include "score/wide_rational.hpp"
#include "test_values.hpp"

namespace {
// Shared by every replaced new; relaxed order is enough because only a before/after count is read,
// on one thread.
std::atomic<long> allocations{0};
}

// Counts allocations so a test can show that a lookup makes none. Every
// ordinary form is replaced so they all pair with the same release, and kept
// out of line so the compiler does not pair an inlined free with a new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, so a size of zero asks for one byte and null can only mean failure.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Array forms go through the scalar form so each allocation counts once.
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow form counts too, and returns null instead of throwing.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
// Every release is free, matching the malloc behind every replaced new.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace vorlia;
using namespace vorlia::test_values;

namespace {

// Gives the events the same normalize_events pass that make_score applies.
Score with_events(std::vector<Event> events) {
  Score score;
  score.events = std::move(events);
  normalize_events(score);
  return score;
}

}  // namespace

TEST(TimelineMergeEvent, ZeroAndEmptyValuesLeaveTheStateAlone) {
  // The default state is 120 beats per minute, 4 beats a bar, sentences of 4, bar 0, and no speed,
  // section or text.
  Event state = default_state();
  EXPECT_EQ(state.bpm, frac(120));
  const EventDetail& detail = detail_of(state);
  EXPECT_EQ(detail.bar_length, frac(4));
  EXPECT_EQ(detail.sentence_length, 4);
  EXPECT_EQ(state.bar, frac(0));
  EXPECT_FALSE(detail.speed || detail.section || detail.text);

  // Zero tempo and length, -0.0 speed and empty strings all leave the state as it was; only the
  // bar moves to 5.
  Event zeros = at(frac(5));
  zeros.bpm = frac(0);
  own_detail(zeros).bar_length = frac(0);
  own_detail(zeros).sentence_length = 0;
  own_detail(zeros).speed = -0.0;
  own_detail(zeros).section = "";
  own_detail(zeros).text = "";
  Event merged = state;
  merge_event(merged, zeros);
  Event expected = state;
  expected.bar = frac(5);
  EXPECT_EQ(merged, expected);

  // Non-zero values replace the state even when negative or NaN.
  Event values = at(frac(1, 2));
  values.bpm = frac(-90);
  own_detail(values).bar_length = frac(7, 2);
  own_detail(values).sentence_length = 2;
  own_detail(values).speed = std::numeric_limits<double>::quiet_NaN();
  own_detail(values).section = "A";
  own_detail(values).text = "T";
  merge_event(merged, values);
  EXPECT_EQ(merged.bar, frac(1, 2));
  EXPECT_EQ(merged.bpm, frac(-90));
  EXPECT_EQ(detail_of(merged).bar_length, frac(7, 2));
  EXPECT_EQ(detail_of(merged).sentence_length, 2);
  EXPECT_TRUE(std::isnan(*detail_of(merged).speed)) << "NaN counts as a non-zero speed";
  EXPECT_EQ(detail_of(merged).section, "A");
  EXPECT_EQ(detail_of(merged).text, "T");
}

struct TimeCase {
  const char* name;
  std::vector<Event> events;
  Fraction bar;
  Fraction time;
};

class TimelineGetTime : public testing::TestWithParam<TimeCase> {};

TEST_P(TimelineGetTime, GivesTheExactTime) {
  Score score = with_events(GetParam().events);
  TimeCaches caches;
  EXPECT_EQ(get_time(score, caches, GetParam().bar), GetParam().time);
  // The second call must give the same exact value from the cache.
  EXPECT_EQ(get_time(score, caches, GetParam().bar), GetParam().time) << "served from the cache";
}

// With no events a bar is 4 × 60 / 120 = 2 seconds, so bar 3/4 is at 3/2 and a skipped zero tempo
// leaves bar 5 at 10. With 120 then 60 from bar 2, bar 2 is at 4 and bar 3 at 4 + 4 = 8. A lone 60
// at bar 2 sits at 4 seconds, so going back one 4-second bar puts bar 1 at 0. The last row's exact
// 240 / 1000000007 is rounded to a denominator of at most a billion.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineGetTime,
    testing::Values(
        TimeCase{"NoEvents", {}, frac(3, 4), frac(3, 2)}, TimeCase{"NoEventsNegative", {}, frac(-1), frac(-2)},
        TimeCase{"TwoEventsOneBar", {tempo(frac(0), frac(120)), length(frac(0), frac(3))}, frac(1), frac(3, 2)},
        TimeCase{"ZeroTempoIgnored", {tempo(frac(4), frac(0))}, frac(5), frac(10)},
        TimeCase{"AtTempoChange", {tempo(frac(0), frac(120)), tempo(frac(2), frac(60))}, frac(2), frac(4)},
        TimeCase{"AfterTempoChange", {tempo(frac(0), frac(120)), tempo(frac(2), frac(60))}, frac(3), frac(8)},
        TimeCase{"BeforeFirstEvent", {tempo(frac(2), frac(60))}, frac(1), frac(0)},
        TimeCase{"FirstEventExtendedBackwards", {tempo(frac(0), frac(60))}, frac(-1), frac(-4)},
        TimeCase{"RoundedToBillionths",
                 {tempo(frac(0), frac(1'000'000'007))},
                 frac(1),
                 *limit_denominator(frac(240, 1'000'000'007), 1'000'000'000)}),
    [](const testing::TestParamInfo<TimeCase>& row) { return std::string(row.param.name); });

TEST(TimelineBuild, EntryTimesStartFromBarZero) {
  // The only entry sits at bar 2, reached after two default 2-second bars: 4 seconds.
  Score score = with_events({tempo(frac(2), frac(60))});
  TimeCaches caches;
  const auto& timeline = build_timeline(score, caches);
  ASSERT_EQ(timeline.size(), 1u);
  EXPECT_EQ(timeline[0].time, frac(4));
  // A second call returns the same object, not a rebuilt one.
  EXPECT_EQ(&build_timeline(score, caches), &timeline) << "built once";

  Score empty;
  TimeCaches empty_caches;
  // With no events the timeline still holds one entry: the default state at time 0.
  const auto& single = build_timeline(empty, empty_caches);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].time, frac(0));
  EXPECT_EQ(single[0].state, default_state());
}

TEST(TimelineGetEvent, GivesTheStateOfTheLastEventAtOrBefore) {
  Score score = with_events({tempo(frac(0), frac(120)), length(frac(0), frac(3)), tempo(frac(3), frac(90))});
  TimeCaches caches;
  // Both events at bar 0 are merged, giving tempo 120 and length 3.
  Event first = get_event(score, caches, frac(0));
  EXPECT_EQ(first.bpm, frac(120));
  EXPECT_EQ(detail_of(first).bar_length, frac(3));
  // Bar 7/2 falls after the tempo change at bar 3.
  Event later = get_event(score, caches, frac(7, 2));
  EXPECT_EQ(later.bar, frac(3));
  EXPECT_EQ(later.bpm, frac(90));

  Score late = with_events({tempo(frac(2), frac(60))});
  TimeCaches late_caches;
  EXPECT_EQ(get_event(late, late_caches, frac(1)).bar, frac(2)) << "before the first event: the first event's state";

  Score none;
  TimeCaches none_caches;
  EXPECT_EQ(get_event(none, none_caches, frac(9)), default_state());
}

TEST(TimelineGetTimeDelta, IsSignedAndExact) {
  Score score = with_events({tempo(frac(0), frac(120)), tempo(frac(2), frac(60))});
  TimeCaches caches;
  // From bar 3 back to 2 at 60 beats per minute is -4 seconds. From 1 to 3 is 2 seconds at 120
  // plus 4 at 60, so 6.
  EXPECT_EQ(get_time_delta(score, caches, frac(3), frac(2)), frac(-4));
  EXPECT_EQ(get_time_delta(score, caches, frac(1), frac(3)), frac(6));
}

struct BarCase {
  const char* name;
  std::vector<Event> events;
  double time;
  Fraction bar;
};

class TimelineGetBarByTime : public testing::TestWithParam<BarCase> {};

TEST_P(TimelineGetBarByTime, GivesTheBar) {
  Score score = with_events(GetParam().events);
  TimeCaches caches;
  EXPECT_EQ(get_bar_by_time(score, caches, GetParam().time), GetParam().bar);
  // The strict lookup throws on NaN, so only the clamping lookup is checked with it.
  if (!std::isnan(GetParam().time)) {
    EXPECT_EQ(strict_bar_by_time(time_segments(score.events), GetParam().time), GetParam().bar);
  }
}

// Two default bars take 4 seconds, so 4.0 lands on bar 2, the start of the 60-beat segment. Then
// 6.0 is 2 seconds into 4-second bars, bar 5/2. Time 0 is the first event's bar, -2 seconds at 60
// beats per minute is bar -1/2, and 1/3 second is 1/6 bar after rounding to millionths. NaN lands
// at the last event's bar, 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineGetBarByTime,
    testing::Values(
        BarCase{"NoEvents", {}, 3.0, frac(3, 2)},
        BarCase{"BoundaryBelongsToLaterSegment", {tempo(frac(0), frac(120)), tempo(frac(2), frac(60))}, 4.0, frac(2)},
        BarCase{"InsideLaterSegment", {tempo(frac(0), frac(120)), tempo(frac(2), frac(60))}, 6.0, frac(5, 2)},
        BarCase{"ZeroIsTheFirstEventBar", {tempo(frac(2), frac(60))}, 0.0, frac(2)},
        BarCase{"NegativeExtendsBackwards", {tempo(frac(0), frac(60))}, -2.0, frac(-1, 2)},
        BarCase{"RoundedToMillionths", {}, 1.0 / 3.0, frac(1, 6)},
        BarCase{"NanStaysInTheLastState",
                {tempo(frac(0), frac(120)), tempo(frac(2), frac(60))},
                std::numeric_limits<double>::quiet_NaN(),
                frac(2)}),
    [](const testing::TestParamInfo<BarCase>& row) { return std::string(row.param.name); });

struct FarTimeCase {
  const char* name;
  double time;
  std::optional<Fraction> bar;  // none: strict_bar_by_time throws
  Fraction clamped;             // what get_bar_by_time gives
};

class TimelineStrictBarByTime : public testing::TestWithParam<FarTimeCase> {};

TEST_P(TimelineStrictBarByTime, ThrowsWhereTheClampingLookupSaturates) {
  const FarTimeCase& row = GetParam();
  Score score;  // 120 beats per minute, 4 beats per bar: half a bar a second
  TimeCaches caches;
  // Every row checks the clamped result, then either the strict bar or a thrown overflow.
  EXPECT_EQ(get_bar_by_time(score, caches, row.time), row.clamped);
  const TimeSegments segments = time_segments(score.events);
  if (row.bar) {
    EXPECT_EQ(strict_bar_by_time(segments, row.time), *row.bar);
  } else {
    // Only an overflow fault passes; any other exception escapes and fails the test.
    try {
      (void)strict_bar_by_time(segments, row.time);
      ADD_FAILURE() << "no error";
    } catch (const FractionError& error) {
      EXPECT_EQ(error.fault(), FractionFault::overflow);
    }
  }
}

// Half of the clamped seconds, at half a bar a second.
constexpr Fraction kHalfMin{std::numeric_limits<int64_t>::min() / 2, 1};
// Half of int64 max as a fraction: the bar for seconds clamped to the top of int64.
constexpr Fraction kHalfMax{std::numeric_limits<int64_t>::max(), 2};
constexpr double kInf = std::numeric_limits<double>::infinity();

// 9223372036854774784 is the largest double below 2^63 and is exactly twice 4611686018427387392
// bars. At ±1.5e19 seconds the seconds pass 2^63 and the clamping lookup saturates, yet the bar
// 7.5e18 still fits in int64. At 2e19 the bar 1e19 does not fit, so the strict lookup throws
// overflow, as it does for infinite times and -1e308. NaN gives bar 0 from the clamping lookup.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimelineStrictBarByTime,
    testing::Values(FarTimeCase{"LargestWholeSecondsBelowTwoTo63", 9223372036854774784.0, frac(4611686018427387392),
                                frac(4611686018427387392)},
                    // Past 2^63 seconds the clamping lookup saturates; the bar still fits.
                    FarTimeCase{"BarStillFits", 1.5e19, frac(7'500'000'000'000'000'000), kHalfMax},
                    FarTimeCase{"NegativeBarStillFits", -1.5e19, frac(-7'500'000'000'000'000'000), kHalfMin},
                    FarTimeCase{"BarTooFar", 2e19, std::nullopt, kHalfMax},
                    FarTimeCase{"BeyondOneHundredTwentyEightBits", -1e308, std::nullopt, kHalfMin},
                    FarTimeCase{"Infinite", kInf, std::nullopt, kHalfMax},
                    FarTimeCase{"NegativeInfinite", -kInf, std::nullopt, kHalfMin},
                    FarTimeCase{"NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt, frac(0)}),
    [](const testing::TestParamInfo<FarTimeCase>& row) { return std::string(row.param.name); });

namespace {

// The lookup walked over the events step by step, as it is defined: the
// laid-out segments must give the same bar, or fail the same way.
Fraction walked_bar_by_time(const std::vector<Event>& events, double time) {
  // Merges events in the order given, sorted or not. Each event starts a segment at the running
  // start time, and the segment ends where the next event's bar falls at the current tempo and
  // length, which can lie before the start when bars go backwards. For 120 at bar 0 and 60 at bar
  // 2 with time 6, the first end is 2 × 4 × 60 / 120 = 4, which is not above 6. The walk moves on
  // and gives 2 + (6 − 4) × 60 / 240 = 5/2.
  Event state = default_state();
  double start = 0.0;
  double segment_start = 0.0;
  // Wide rationals keep per-bar seconds and segment lengths exact past 64 bits; only end times
  // become doubles.
  const WideRational sixty = widen(frac(60));
  for (size_t i = 0; i < events.size(); ++i) {
    merge_event(state, events[i]);
    segment_start = start;
    if (i + 1 == events.size()) break;
    const WideRational per_bar = widen(*detail_of(state).bar_length) * sixty / widen(*state.bpm);
    const double end = start + wide_to_double((widen(events[i + 1].bar) - widen(state.bar)) * per_bar);
    // NaN never compares below an end, so a NaN time walks to the last event.
    if (time < end) break;
    start = end;
  }
  const WideRational per_second = widen(*state.bpm) / (widen(*detail_of(state).bar_length) * sixty);
  // Rounded to a denominator of at most a million, the same rounding the get_bar_by_time rows
  // show.
  return limit_wide(widen(state.bar) + widen(fraction_from_double(time - segment_start)) * per_second, 1'000'000);
}

// Turns a FractionError into its fault, so both lookups can be compared by value or by the fault
// they raise.
std::optional<Fraction> bar_or_fault(auto lookup, std::optional<FractionFault>& fault) {
  try {
    return lookup();
  } catch (const FractionError& error) {
    fault = error.fault();
    return std::nullopt;
  }
}

}  // namespace

// Event lists as a rebase gives them too: out of bar order, with negative,
// zero and far tempos and lengths, so that segment ends fall back, turn
// infinite or NaN, or pass 128 bits. Times on every end, a hair either side
// of it, and far out.
TEST(TimelineTimeSegments, FindTheBarTheWalkFinds) {
  // A fixed seed makes a failing round reproducible.
  std::mt19937_64 random(20261213);
  // The last bar is near int64 max / 3, so differences and products outgrow 64 bits.
  const std::vector<Fraction> bars = {frac(0),
                                      frac(1),
                                      frac(3, 2),
                                      frac(2),
                                      frac(7),
                                      frac(-3),
                                      frac(1, 3),
                                      frac(5, 7),
                                      frac(40),
                                      frac(1, 999'983),
                                      frac(std::numeric_limits<int64_t>::max(), 3)};
  // merge_event skips zero tempos. Negative, tiny and near-int64-max rates give backward, huge or
  // vanishing segment lengths.
  const std::vector<Fraction> rates = {frac(120),
                                       frac(60),
                                       frac(-90),
                                       frac(0),
                                       frac(1, 7),
                                       frac(250, 3),
                                       frac(3),
                                       frac(std::numeric_limits<int64_t>::max()),
                                       frac(1, std::numeric_limits<int64_t>::max())};
  auto pick = [&](const std::vector<Fraction>& from) { return from[random() % from.size()]; };
  size_t faults = 0;
  size_t compared = 0;
  for (int round = 0; round < 3000; ++round) {
    // Zero to eleven events per round, so the empty list is covered too.
    std::vector<Event> events(random() % 12);
    for (Event& event : events) {
      event.bar = pick(bars);
      if (random() % 2) event.bpm = pick(rates);
      if (random() % 3 == 0) own_detail(event).bar_length = pick(rates);
      if (random() % 4 == 0) own_detail(event).text = "SKILL";
    }
    // Odd rounds keep the random order, so bars can go backwards between events.
    if (round % 2 == 0) std::ranges::stable_sort(events, {}, &Event::bar);
    const TimeSegments segments = time_segments(events);
    std::vector<double> times = {0.0, -1.0, 1e6, -1e300, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
    // Each segment end, and the next doubles on both sides of it, to check which segment owns a
    // boundary.
    for (double end : segments.reach) {
      times.insert(times.end(), {end, std::nextafter(end, kInf), std::nextafter(end, -kInf)});
    }
    // A point a quarter second into each segment.
    for (const TimeSegments::Segment& segment : segments.segments) times.push_back(segment.start + 0.25);
    for (double time : times) {
      std::optional<FractionFault> walked_fault;
      std::optional<FractionFault> found_fault;
      auto walked = bar_or_fault([&] { return walked_bar_by_time(events, time); }, walked_fault);
      auto found = bar_or_fault([&] { return bar_by_time(segments, time); }, found_fault);
      // The bars must agree, and when one lookup throws the other must throw the same fault.
      ASSERT_EQ(found, walked) << "round " << round << ", time " << time;
      ASSERT_EQ(found_fault, walked_fault) << "round " << round << ", time " << time;
      faults += walked_fault.has_value();
      ++compared;
    }
  }
  // Both sides of the comparison were exercised.
  EXPECT_GT(faults, compared / 100);
  // Fewer than half may fault, so most comparisons check actual bars.
  EXPECT_LT(faults, compared / 2);
}

TEST(TimelineTimeSeconds, RoundsToMillionthsAndCaches) {
  // At 7 beats per minute a bar takes 4 × 60 / 7 = 240/7 seconds.
  Score score = with_events({tempo(frac(0), frac(7))});
  TimeCaches caches;
  double seconds = time_seconds(score, caches, frac(1));
  // time_seconds rounds the exact time to a denominator of at most a million before turning it
  // into a double.
  EXPECT_EQ(seconds, fraction_to_double(*limit_denominator(frac(240, 7), 1'000'000)));
  // The rounded seconds are stored in caches.seconds under the bar.
  ASSERT_NE(caches.seconds.find(frac(1)), nullptr);
  EXPECT_EQ(*caches.seconds.find(frac(1)), seconds);
  // get_time still gives the exact 240/7.
  EXPECT_EQ(get_time(score, caches, frac(1)), frac(240, 7));
  EXPECT_EQ(time_seconds(score, caches, frac(1)), seconds);
}

TEST(TimelineGetTime, CachedLookupDoesNotAllocate) {
  Score score = with_events({tempo(frac(0), frac(150)), length(frac(3), frac(7, 2))});
  TimeCaches caches;
  // These first calls fill the timeline and both caches; only the repeat is counted.
  Fraction expected = get_time(score, caches, frac(17, 3));
  double seconds = time_seconds(score, caches, frac(17, 3));
  long before = allocations.load();
  Fraction again = get_time(score, caches, frac(17, 3));
  double seconds_again = time_seconds(score, caches, frac(17, 3));
  // A cached lookup of either kind must not allocate.
  EXPECT_EQ(allocations.load(), before);
  EXPECT_EQ(again, expected);
  EXPECT_EQ(seconds_again, seconds);
}

TEST(TimelineCaches, StayBoundedAndGiveTheSameResultsAfterAClear) {
  Score score = with_events({tempo(frac(0), frac(150)), length(frac(3), frac(7, 2)), tempo(frac(40), frac(97))});
  // The checks below need kQueries to lie between limit and twice limit, so the caches are emptied
  // exactly once.
  constexpr int64_t kQueries = 100'003;
  const auto limit = kTimingCacheLimit;
  TimeCaches caches;
  std::vector<Fraction> times;
  std::vector<double> seconds;
  for (int64_t k = 0; k < kQueries; ++k) {
    // The bars k/7 are all distinct, so every query adds a new entry.
    times.push_back(get_time(score, caches, frac(k, 7)));
    seconds.push_back(time_seconds(score, caches, frac(k, 7)));
    ASSERT_LE(caches.times.size(), limit);
    ASSERT_LE(caches.seconds.size(), limit);
    // Just before the clear both caches hold exactly limit entries. On the next query the full
    // cache is emptied and holds only the new bar.
    if (uint64_t(k) + 1 == limit) {
      EXPECT_EQ(caches.times.size(), limit);
      EXPECT_EQ(caches.seconds.size(), limit);
    } else if (uint64_t(k) == limit) {
      EXPECT_EQ(caches.times.size(), 1u) << "a full cache is emptied before the next insert";
      EXPECT_EQ(caches.seconds.size(), 1u);
    }
  }
  EXPECT_EQ(caches.times.size(), uint64_t(kQueries) - limit);
  // The first bars were dropped and are worked out again; the last are cached.
  for (int64_t k = 0; k < kQueries; ++k) {
    ASSERT_EQ(get_time(score, caches, frac(k, 7)), times[size_t(k)]) << k;
    ASSERT_EQ(time_seconds(score, caches, frac(k, 7)), seconds[size_t(k)]) << k;
  }
}

TEST(TimelineGetTime, PreciseTemposNeedNoWideResult) {
  // Decimal tempos become fractions with large denominators; the exact
  // running sum outgrows 64 bits although the rounded time does not.
  Fraction first = fraction_from_double(123.456789012345);
  Fraction second = frac(3'536'018'272, 35'802'185);
  Score score = with_events({tempo(frac(0), first), tempo(frac(1), second)});
  Fraction query = frac(1345, 1344);
  TimeCaches caches;
  Fraction time = get_time(score, caches, query);
  Fraction entry = build_timeline(score, caches).back().time;
  // The exact sum overflows 64 bits, so get_time cannot be forming it as a 64-bit fraction.
  EXPECT_THROW((void)(entry + frac(1, 1344) * frac(240) / second), FractionError);
  // Bar 0 to 1 takes 240 / first seconds, and the remaining 1/1344 bar takes 240 / second / 1344.
  double expected = 240 / fraction_to_double(first) + 240 / fraction_to_double(second) / 1344;
  EXPECT_NEAR(fraction_to_double(time), expected, 1e-9);
  // get_time rounds to a denominator of at most a billion.
  EXPECT_LE(time.denominator, 1'000'000'000);
  // Mapping the time back gives the queried bar within a millionth.
  EXPECT_NEAR(fraction_to_double(get_bar_by_time(score, caches, expected)), 1345.0 / 1344, 1e-6);
}

TEST(TimelineGetTime, TimesBeyondSixtyFourBitsAreReportedNotWrapped) {
  // A bar of int64 max beats at 120 beats per minute takes max / 2 seconds, so bar 3 needs 3 × max
  // / 2, which does not fit.
  Score score = with_events({length(frac(0), frac(std::numeric_limits<int64_t>::max()))});
  TimeCaches caches;
  EXPECT_THROW(get_time(score, caches, frac(3)), FractionError);
  // A failed lookup leaves nothing in the time cache.
  EXPECT_TRUE(caches.times.empty());
  EXPECT_THROW(get_time(score, caches, frac(std::numeric_limits<int64_t>::max())), FractionError);
}

TEST(TimelineWideRational, LimitMatchesTheSixtyFourBitLimit) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Shifting by a random amount spreads numerators over all bit widths. The unsigned negation
    // flips the sign for half of them.
    int64_t n = int64_t(random() >> (random() % 64));
    if (random() % 2) n = int64_t(0 - uint64_t(n));
    // Or-ing in 1 keeps the denominator odd, so it is never zero and its magnitude fits after the
    // sign is dropped.
    int64_t d = int64_t((random() >> (random() % 64)) | 1);
    int64_t max = int64_t((random() >> (random() % 63)) | 1);
    Fraction f = *new_fraction(n, d >= 0 ? d : -d);
    ASSERT_EQ(limit_wide(widen(f), max), *limit_denominator(f, max)) << n << "/" << d << " max " << max;
  }
  // The best approximation of 13/21 with denominator at most 5 is 3/5. The ties -3/2 and 1/2 with
  // denominator 1 resolve to -1 and 0.
  EXPECT_EQ(limit_wide(widen(frac(13, 21)), 5), frac(3, 5));
  EXPECT_EQ(limit_wide(widen(frac(-3, 2)), 1), frac(-1));
  EXPECT_EQ(limit_wide(widen(frac(1, 2)), 1), frac(0));
}

TEST(TimelineWideRational, LimitsValuesWiderThanSixtyFourBits) {
  // The sum's denominator passes int64, yet its closest fraction with denominator at most a
  // million is 1/3.
  WideRational third_plus = widen(frac(1, 3)) + widen(frac(1, 4'000'000'000'000'000'007));
  EXPECT_GT(third_plus.denominator, __int128(std::numeric_limits<int64_t>::max()));
  EXPECT_EQ(limit_wide(third_plus, 1'000'000), frac(1, 3));
  // 4 × int64 max does not fit a 64-bit fraction, so limit_wide throws.
  WideRational huge = widen(frac(std::numeric_limits<int64_t>::max())) * widen(frac(4));
  EXPECT_THROW(limit_wide(huge, 10), FractionError);
}
