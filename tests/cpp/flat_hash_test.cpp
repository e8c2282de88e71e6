#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "score/timeline.hpp"

using namespace vorlia;

// Bars that share a denominator or a numerator, the extremes, and enough of
// them to grow the slots several times; each keeps its own value.
TEST(FlatHashMap, FindsEveryInsertedBarAndNothingElse) {
  FlatHashMap<Fraction, int64_t, BarHash> map;
  EXPECT_EQ(map.find(Fraction{0, 1}), nullptr);
  constexpr int64_t kCount = 5000;
  for (int64_t i = 0; i < kCount; ++i) map.insert(Fraction{i, 192}, i);
  map.insert(Fraction{std::numeric_limits<int64_t>::min(), 1}, -1);
  map.insert(Fraction{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1}, -2);
  EXPECT_EQ(map.size(), size_t(kCount) + 2);
  for (int64_t i = 0; i < kCount; ++i) {
    const int64_t* found = map.find(Fraction{i, 192});
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(*found, i);
    EXPECT_EQ(map.find(Fraction{i, 193}), nullptr);
  }
  EXPECT_EQ(*map.find(Fraction{std::numeric_limits<int64_t>::min(), 1}), -1);
  EXPECT_EQ(*map.find(Fraction{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() - 1}), -2);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(Fraction{1, 192}), nullptr);
  map.insert(Fraction{1, 192}, 7);
  EXPECT_EQ(*map.find(Fraction{1, 192}), 7);
}
