/*
 * Checks that loading percentages round halves to the even neighbour, so 42.5 gives 42 and 43.5
 * gives 44, and that the label stays right when a bar is filled by many small float steps.
 */
#include "game/menus/percent.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadingPercent, RoundsHalvesToEvenAndPrintsWithoutDecimals) {
  struct Case {
    float value, rounded;
  };
  for (const Case& c : {Case{42.5f, 42.f}, Case{43.5f, 44.f}, Case{0.5f, 0.f}, Case{1.5f, 2.f},
                        Case{42.49f, 42.f}, Case{42.51f, 43.f}, Case{0.f, 0.f}, Case{100.f, 100.f}})
    EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
  // A bar that has added 0.01 thirty times in float shows 30, not 29.
  float bar = 0.f;
  for (int i = 0; i < 30; ++i) bar += 0.01f;
  EXPECT_EQ(loadingLabel(percentOf(bar)), "Loading : 30 %");
  EXPECT_EQ(loadingLabel(percentOf(1.f)), "Loading : 100 %");
}

}  // namespace
