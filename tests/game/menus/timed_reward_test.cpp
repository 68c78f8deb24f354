/*
 * Covers two ways of rewarding the player: a prize that can be claimed once per interval, and an
 * offer wall that ends when a rewarded video has been watched. The claim test replaces the clock
 * with a local number, while the wall test runs game time and finishes the recorded video by hand.
 * Results are read from the save record and from GameManager.
 */
#include <gtest/gtest.h>

#include "game/menus/timed_reward_panel.h"
#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/tallo_cross_promotion.h"
#include "game/session/game_manager.h"
#include "menu_fixture.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

namespace {

class TimedReward : public MenuWorld {};

TEST_F(TimedReward, AClaimAddsThePrizesCoinsAndSavesOncePerInterval) {
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  SaveData::Instance->Coins = 30;
  std::int64_t now = 1'000'000;
  auto* panel = world->createObject("TimeReward")->addComponent<TimedRewardPanel>();
  // The clock reads now by reference, so the test moves time by adding to it. The interval is 3600
  // on that clock.
  panel->rewards = std::make_shared<engine::TimedRewards>(
      std::vector<engine::TimedPrize>{{"Day 1", 50}, {"Day 2", 75}}, 3600, [&now] { return now; });
  panel->statusText = world->createObject("Status")->addComponent<engine::ui::Text>();
  panel->claimButton = world->createObject("Claim")->addComponent<engine::ui::Button>();
  panel->claimButton->handler = "TimedRewardPanel.Claim";
  frame();
  EXPECT_TRUE(panel->claimButton->interactable);

  ASSERT_TRUE(press("TimedRewardPanel.Claim"));
  EXPECT_EQ(SaveData::Instance->Coins, 80);
  EXPECT_EQ(panel->statusText->text, "You got Day 1: 50 coins");
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 80);  // saved with the claim

  // Not again within the interval.
  now += 60;
  frame();
  EXPECT_FALSE(panel->claimButton->interactable);
  // Calls Claim directly, so the refusal cannot depend on the disabled button.
  EXPECT_FALSE(panel->Claim());
  EXPECT_EQ(SaveData::Instance->Coins, 80);
  // Now 3660 after the first claim, so the second prize is due: 80 + 75 = 155.
  now += 3600;
  EXPECT_TRUE(panel->Claim());
  EXPECT_EQ(SaveData::Instance->Coins, 155);
}

TEST_F(TimedReward, TheOfferWallShowsOnceAndAWatchedVideoEndsItForTheRun) {
  auto* wall = world->createObject("OfferWallHost")->addComponent<Tallo_OfferWall>();
  wall->OfferWall = world->createObject("OfferWall");
  frame();
  EXPECT_FALSE(wall->OfferWall->activeSelf());
  run(2.1);
  EXPECT_TRUE(wall->OfferWall->activeSelf());
  ASSERT_TRUE(press("Tallo_OfferWall.ShowRewardedVideo"));
  EXPECT_EQ(ads->requests.back(), "showRewardedVideo rewarded 0");
  // The recording service plays nothing, so the test reports the video as watched to its end.
  ASSERT_TRUE(ads->finishRewardedVideo(true));
  frame();
  EXPECT_TRUE(GameManager::Instance().SessionAd);
  EXPECT_FALSE(wall->OfferWall->activeSelf());

  auto* later = world->createObject("OfferWallHost")->addComponent<Tallo_OfferWall>();
  later->OfferWall = world->createObject("OfferWall");
  // Longer than the 2.1 s that brought up the first wall; SessionAd is still set, so this one
  // stays hidden.
  run(3.0);
  EXPECT_FALSE(later->OfferWall->activeSelf());
}

}  // namespace
