/*
 * Checks that TalloDemo passes its calls on to the GameManager session, which in turn reaches a
 * fake level controller that records what it receives. The demo object is never given a controller
 * or a session.
 */
#include "game/session/tallo_demo.h"

#include <gtest/gtest.h>

#include "fake_level_controller.h"
#include "platform/engine.h"

namespace {

TEST(TalloDemo, ForwardsEveryEntryPointToTheSession) {
  engine::World world;
  engine::GameObject* gc = world.createObject("GameController");
  gc->setTag("GameController");
  auto* controller = gc->addComponent<FakeLevelController>();
  auto* demo = world.createObject("Demo")->addComponent<TalloDemo>();
  GameManager& gm = GameManager::Instance();
  // Set by hand, since no real controller starts a level here.
  gm.Objectives = 2;

  demo->TaskComplete();
  demo->GameLoose(1);
  demo->PauseTimer();
  demo->ResumeTimer();
  demo->SwitchPlayer(2);

  EXPECT_EQ(gm.Objectives, 1);
  EXPECT_EQ(gm.GameStatus, "Loose");
  // Each entry holds the reason index, the objectives left and the status, so the loss still
  // carries the 1 left by TaskComplete.
  EXPECT_EQ(controller->checks, (std::vector<LevelCheck>{{0, 1, std::nullopt}, {1, 1, "Loose"}}));
  EXPECT_EQ(controller->pauses, (std::vector<bool>{true, false}));
  // Same effect as SwitchPlayer(2, true) on the session.
  gm.SwitchPlayer(2, true);
  EXPECT_EQ(controller->switches, (std::vector<std::pair<int, bool>>{{2, true}, {2, true}}));
}

}  // namespace
