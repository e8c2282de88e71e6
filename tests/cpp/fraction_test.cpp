#include <gtest/gtest.h>

#include "fraction/fraction.hpp"

using namespace vorlia;

TEST(Fraction, Reduces) {
  EXPECT_EQ(*new_fraction(2, -4), (Fraction{-1, 2}));
}
