/*
 * Checks two things that decide a level: water that loses it and tutorial panels whose last step
 * completes the objective. Water contacts are passed straight to FailScript, while the tutorial is
 * driven by ShowInstruction calls and simulated time. Both read the outcome from the checks
 * recorded by the scene's level.
 */
#include <gtest/gtest.h>

#include "game/missions/fail_script.h"
#include "game/missions/game_tutorial.h"
#include "mission_scene.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"

namespace {

using engine::GameObject;

using MissionTriggers = MissionScene;

TEST_F(MissionTriggers, OnlyTheWaterClonesLoseTheLevel) {
  auto* fail = world.createObject("Car")->addComponent<FailScript>();
  GameObject* water = world.createTemplate("WaterCollider");
  water->addComponent<engine::BoxCollider>()->isTrigger = true;
  GameObject* placed = world.createObject("WaterCollider");
  placed->addComponent<engine::BoxCollider>()->isTrigger = true;
  // The copy differs from the placed object by the "(Clone)" that instantiate adds to its name,
  // and that is what the two trigger calls below compare.
  GameObject* clone = world.instantiate(*water);
  ASSERT_EQ(clone->name(), "WaterCollider(Clone)");

  fail->onTriggerEnter(*placed->getComponent<engine::BoxCollider>());
  EXPECT_TRUE(level->checks.empty());
  fail->onTriggerEnter(*clone->getComponent<engine::BoxCollider>());
  ASSERT_EQ(level->checks.size(), 1u);
  EXPECT_EQ(level->checks[0].reasonIndex, 0);
  // Water after the loss only brings the session's warning.
  fail->onTriggerEnter(*clone->getComponent<engine::BoxCollider>());
  EXPECT_EQ(level->checks.size(), 1u);
  EXPECT_EQ(log->countText("Game loose being called multiple times !"), 1u);
}

class Tutorial : public MissionScene {
 protected:
  void SetUp() override {
    MissionScene::SetUp();
    GameObject* g = world.createObject("Tutorial");
    // The object stays inactive until MsgPanel and the three panels are assigned. Activated
    // earlier, the tutorial could start with an empty Instruction list.
    g->setActive(false);
    tutorial = g->addComponent<GameTutorial>();
    tutorial->MsgPanel = world.createObject("MsgPanel");
    tutorial->MsgPanel->setActive(false);
    for (int i = 1; i <= 3; ++i) {
      GameObject* panel = world.createObject("Step" + std::to_string(i));
      panel->setActive(false);
      tutorial->Instruction.push_back(panel);
    }
    g->setActive(true);
    runner.runFrames(1);
  }
  bool shown(int step) const {
    // Steps count from 1, the list from 0.
    return tutorial->Instruction[static_cast<std::size_t>(step - 1)]->activeSelf();
  }
  bool panel() const { return tutorial->MsgPanel->activeSelf(); }

  GameTutorial* tutorial = nullptr;
};

TEST_F(Tutorial, StepsAreDismissedInOrderAndTheLastCompletesTheObjective) {
  EXPECT_TRUE(panel());
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(tutorial->x, 1);

  tutorial->ShowInstruction(2);  // out of order: ignored
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(tutorial->x, 1);

  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    tutorial->ShowInstruction(step);
    EXPECT_FALSE(panel());
    EXPECT_FALSE(shown(step));
    tutorial->ShowInstruction(step + 1);  // not before the next panel shows
    // Checks at 2.9 s and 3.1 s enclose the pause between panels. The last step waits as well, so
    // its objective is not reported at 2.9 s.
    run(2.9);
    EXPECT_FALSE(panel());
    EXPECT_TRUE(level->checks.empty());
    run(0.2);
    if (step < 3) {
      EXPECT_TRUE(panel());
      EXPECT_TRUE(shown(step + 1));
    }
  }
  EXPECT_EQ(level->checks.size(), 1u);
  EXPECT_EQ(GameManager::Instance().Objectives, 0);
  // Dismissing the last step again must not report a second objective, and 3.5 s is longer than
  // the pause after which one would appear.
  tutorial->ShowInstruction(3);
  run(3.5);
  EXPECT_EQ(level->checks.size(), 1u);
}

}  // namespace
