#pragma once
// A scene for the mission scripts: the stand-in level controller on the
// object tagged "GameController", so the session's reports are recorded,
// and a level with objectives still to do.
#include <gtest/gtest.h>

#include "game/session/fake_level_controller.h"
#include "platform/engine.h"

class MissionScene : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::GameObject* holder = world.createObject("GameController");
    holder->setTag("GameController");
    level = holder->addComponent<FakeLevelController>();
    GameManager::Instance().Objectives = objectives;
  }
  void run(double seconds) { runner.runSeconds(seconds); }
  int reports() const { return static_cast<int>(level->checks.size()); }

  int objectives = 1;  // objectives left when the scene starts
  engine::World world;
  engine::HeadlessRunner runner{world};
  engine::ScopedCapture log;
  FakeLevelController* level = nullptr;
};
