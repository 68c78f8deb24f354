// Timed rewards: one prize per interval, in turn, kept across runs, and a
// clock that goes backwards pays nothing extra.
#include "platform/services/timed_rewards.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/support/temp_folder.h"

using namespace engine;

namespace {
struct TimedRewardsTest : ::testing::Test {
  testing_support::AppFolders folders;
  std::int64_t now = 1'000'000;
  std::vector<TimedPrize> prizes{{"small", 50}, {"medium", 100}, {"large", 250}};
  TimedRewards make() {
    return TimedRewards(prizes, 3600, [this] { return now; });
  }
  void SetUp() override {
    StoredSettings::setFilePath("");
    StoredSettings::reload();
  }
  void TearDown() override { StoredSettings::reload(); }
};
}  // namespace

TEST_F(TimedRewardsTest, OnePrizePerIntervalInTurnAndKeptAcrossRuns) {
  TimedRewards r = make();
  EXPECT_TRUE(r.available());  // the first prize is there at once
  EXPECT_EQ(r.claim(), 0);
  EXPECT_EQ(r.claim(), std::nullopt);  // once per interval
  now += 3599;
  EXPECT_EQ(r.secondsUntilNext(), 1);
  EXPECT_EQ(r.claim(), std::nullopt);

  StoredSettings::reload();  // a new run reads what the claim saved
  TimedRewards again = make();
  now += 1;
  EXPECT_EQ(again.nextPrize()->reward, 100);
  EXPECT_EQ(again.claim(), 1);
  now += 10 * 3600;  // a long absence pays one prize, not ten
  EXPECT_EQ(again.claim(), 2);
  EXPECT_EQ(again.claim(), std::nullopt);
  now += 3600;
  EXPECT_EQ(again.claim(), 0);  // round again
}

TEST_F(TimedRewardsTest, AClockThatGoesBackwardsGivesNoExtraPrize) {
  TimedRewards r = make();
  ASSERT_EQ(r.claim(), 0);
  now -= 5 * 3600;  // wound back
  EXPECT_FALSE(r.available());
  EXPECT_EQ(r.secondsUntilNext(), 3600);  // the interval counts again from the earlier reading
  now += 3599;
  EXPECT_EQ(r.claim(), std::nullopt);
  now += 1;
  EXPECT_EQ(r.claim(), 1);
  // Forward past the old reading again: the claim just made still holds.
  now += 5 * 3600 - 3600;
  EXPECT_EQ(r.secondsUntilNext(), 0);
  EXPECT_EQ(r.claim(), 2);
  EXPECT_EQ(r.claim(), std::nullopt);
}

TEST_F(TimedRewardsTest, NoPrizesOrADamagedStoreClaimNothingOrStartAfresh) {
  TimedRewards none({}, 60, [this] { return now; });
  EXPECT_FALSE(none.available());
  EXPECT_EQ(none.claim(), std::nullopt);

  StoredSettings::setString("TimedRewards.LastClaim", "not a number");
  StoredSettings::setString("TimedRewards.Index", "99");
  TimedRewards r = make();
  EXPECT_EQ(r.nextIndex(), 0);
  EXPECT_EQ(r.claim(), 0);
}
