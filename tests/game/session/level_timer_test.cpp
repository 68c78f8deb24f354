/*
 * Checks the level countdown, the bill shown after the last objective and the coins it pays. The
 * fixture tests set up levels and run the first frame with start(), move time on with run(),
 * report progress through the GameManager singleton, then read the controller's texts and objects.
 * In the timed levels the first second is already gone when start() returns, so a limit of 90 s
 * shows 01:29 before run() is called.
 */
#include <gtest/gtest.h>

#include "game/session/bill_format.h"
#include "gameplay_fixture.h"

namespace {

using LevelTimer = GameplayFixture;

TEST(BillTexts, DurationAndDistanceFromTheWholeSeconds) {
  struct Case {
    std::int64_t seconds;
    const char* time;
    const char* distance;
  };
  // Minutes are not carried into hours, so 3600 s reads 60:00.
  for (const Case& c : {Case{0, "00:00", "00.00 Km"}, Case{59, "00:59", "06.12 Km"},
                        Case{100, "01:40", "11.30 Km"}, Case{3600, "60:00", "400.16 Km"}}) {
    SCOPED_TRACE(c.seconds);
    const BillTexts bill = billTexts(c.seconds);
    EXPECT_EQ(bill.time, c.time);
    EXPECT_EQ(bill.distance, c.distance);
  }
  EXPECT_EQ(twoDigit(7), "07");
  EXPECT_EQ(twoDigit(123), "123");
  // The sign is kept outside the two padded digits; a level limited to zero shows its seconds this
  // way.
  EXPECT_EQ(twoDigit(-1), "-01");
}

TEST_F(LevelTimer, ANinetySecondLevelCountsDownTurnsRedAndIsLostAtZero) {
  Tallo_GameController& c = start({LevelSpec{.timed = true, .minutes = 1, .seconds = 30}}, 1);
  engine::ui::Text& timer = *c.Game_Elements.Timer_txt;
  EXPECT_TRUE(active(c.Game_Elements.Timer));
  EXPECT_EQ(timer.text, "01:29");
  // 73.5 s brings 73 more ticks: 89 - 73 = 16. The odd half second keeps the later checks midway
  // between two ticks.
  run(73.5);
  EXPECT_EQ(timer.text, "00:16");
  EXPECT_NE(timer.color, engine::Color::red());
  EXPECT_FALSE(active(c.SFX_Elements.CountDown));
  // 15 is the first value with the red text and the warning sound; at 16 both were still off.
  run(1.0);
  EXPECT_EQ(timer.text, "00:15");
  EXPECT_EQ(timer.color, engine::Color::red());
  EXPECT_TRUE(active(c.SFX_Elements.CountDown));
  run(14.0);
  EXPECT_EQ(timer.text, "00:01");
  EXPECT_FALSE(GameManager::Instance().GameStatus.has_value());
  run(1.0);
  EXPECT_EQ(timer.text, "00:00");
  EXPECT_EQ(GameManager::Instance().GameStatus, "Loose");
  EXPECT_FALSE(active(c.SFX_Elements.CountDown));
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
}

TEST_F(LevelTimer, ALevelLimitedToZeroNeverLosesByTime) {
  Tallo_GameController& c = start({LevelSpec{.timed = true}}, 1);
  run(5.0);
  // The first tick takes the limit from 0 to -1 and the count stays there, without passing through
  // the loss at zero.
  EXPECT_EQ(c.LevelTime, -1.f);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:-01");
  EXPECT_FALSE(GameManager::Instance().GameStatus.has_value());
}

TEST_F(LevelTimer, TheLastObjectiveStopsTheCountdownAndSwitchesTheWarningOff) {
  Tallo_GameController& c = start({LevelSpec{.timed = true, .seconds = 20}}, 1);
  // 19 is left after start(), and nine more ticks leave 10, inside the warning range.
  run(9.5);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:10");
  EXPECT_TRUE(active(c.SFX_Elements.CountDown));
  GameManager::Instance().TaskComplete();
  run(1.0);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:10");
  EXPECT_FALSE(active(c.SFX_Elements.CountDown));
  // With 10 of 20 seconds left, 10 have also been used, and the bill is made from 10.
  EXPECT_EQ(c.TimeText->text, "00:10");
  EXPECT_EQ(c.DistanceText->text, "01.22 Km");
}

TEST_F(LevelTimer, PausedTimerHoldsTheCountdown) {
  Tallo_GameController& c = start({LevelSpec{.timed = true, .minutes = 1}}, 1);
  GameManager::Instance().PauseTimer();
  run(3.0);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:59");
  GameManager::Instance().ResumeTimer();
  run(1.0);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:58");
}

TEST_F(LevelTimer, EveryRewardTierIsPaidAndTheBillShowsTheLastAmount) {
  SaveData::Instance->Coins = 20;
  Tallo_GameController& c = start({LevelSpec{.coinTiers = {{100}, {50}}}}, 1);
  GameManager::Instance().TaskComplete();
  // Both tiers are added to the balance, 20 + 100 + 50, while the bill's text holds just the
  // second.
  EXPECT_EQ(SaveData::Instance->Coins, 170);
  EXPECT_EQ(c.TotalBill->text, "50 $");
  EXPECT_EQ(c.TimeText->text, "00:00");  // an untimed level never counts
  EXPECT_EQ(c.DistanceText->text, "00.00 Km");
  EXPECT_EQ(c.LevelText->text, "1");
  EXPECT_TRUE(log->contains("Reward # 0-> 100 Coins"));
  EXPECT_TRUE(log->contains("Reward # 0-> 50 Coins"));
}

TEST_F(LevelTimer, CoinsStopAtTheLargestBalance) {
  SaveData::Instance->Coins = 2147483600;
  start({LevelSpec{.coinTiers = {{100}}}}, 1);
  GameManager::Instance().TaskComplete();
  // Only 47 of the 100 coins fit below the 32-bit signed maximum; the sum must be limited, not
  // wrapped to a negative balance.
  EXPECT_EQ(SaveData::Instance->Coins, 2147483647);
}

TEST_F(LevelTimer, FreeModeRunsWithoutTimerOrObjectivesAndWaterEndsTheDrive) {
  // Set before start(), because the first frame already decides whether the timer and the
  // instructions are shown.
  FreeModeFlag::isFreeMode = true;
  Tallo_GameController& c = start({LevelSpec{.objectives = 2, .timed = true, .minutes = 1}}, 0);
  EXPECT_FALSE(active(c.Timer));
  EXPECT_FALSE(active(c.InstructionBar));
  EXPECT_EQ(car->transform().position(), engine::Vec3(10.f, 0.f, 5.f));  // the first level's start
  run(2.0);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "");
  GameManager::Instance().GameLoose(0);
  // An objective reported after the loss must not turn it into a win or raise the saved level.
  GameManager::Instance().TaskComplete();
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
  EXPECT_TRUE(log->contains("gameplay_0_failed=====gameplay_0_failed======0"));
  EXPECT_EQ(SaveData::Instance->Level, 1);
}

}  // namespace
