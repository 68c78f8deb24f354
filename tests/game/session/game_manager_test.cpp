/*
 * Checks the session object's bookkeeping and the calls it passes to a level controller. A fake
 * controller records each call along with the session values at that moment, which also proves
 * that the session is updated before the controller hears of it. The controller is found through
 * the GameController tag, so the tests vary the world, the tag and the component to cover the
 * cases where none is found. The scene and reward numbers are pinned at the end.
 */
#include "game/session/game_manager.h"

#include <gtest/gtest.h>

#include "fake_level_controller.h"
#include "game/session/scenes.h"
#include "platform/engine.h"

namespace {

using Checks = std::vector<LevelCheck>;

// A gameplay scene: the controller on the object tagged "GameController".
struct GameplayScene {
  // The world owns the tagged object, so the controller pointer is valid only as long as this
  // scene lives.
  engine::World world;
  FakeLevelController* controller;
  GameplayScene() {
    engine::GameObject* obj = world.createObject("GameController");
    obj->setTag("GameController");
    controller = obj->addComponent<FakeLevelController>();
  }
};

// Nothing is reset here, so these expectations hold only if no earlier code in the process has
// changed the session.
TEST(GameManager, OneInstanceStartingAtZeroValues) {
  GameManager& gm = GameManager::Instance();
  EXPECT_EQ(&gm, &GameManager::Instance());
  EXPECT_FALSE(gm.Initialized);
  EXPECT_EQ(gm.CurrentLevel, 0);
  EXPECT_EQ(gm.CurrentPlayer, 0);
  EXPECT_FALSE(gm.GameStatus.has_value());
  EXPECT_EQ(gm.Objectives, 0);
  EXPECT_FALSE(gm.SessionAd);
}

TEST(GameManager, TaskCompleteCountsDownToZeroAndAlwaysAsksForACheck) {
  struct Case {
    int before, after;
  };
  // The last case is the lower bound: at 0 the count stays 0 instead of going negative, yet the
  // check is still requested.
  for (const Case c : {Case{3, 2}, Case{1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.before);
    // A new scene for each case gives an empty record, so exactly one check is expected every
    // time.
    GameplayScene scene;
    GameManager::Instance().Objectives = c.before;
    GameManager::Instance().TaskComplete();
    EXPECT_EQ(GameManager::Instance().Objectives, c.after);
    // The controller must already see the new count.
    EXPECT_EQ(scene.controller->checks, (Checks{{0, c.after, std::nullopt}}));
  }
}

TEST(GameManager, GameLooseOnceAfterAllObjectivesDoneThenOnlyWarns) {
  GameplayScene scene;
  engine::ScopedCapture log;
  GameManager& gm = GameManager::Instance();
  gm.Objectives = 0;

  gm.GameLoose(2);
  EXPECT_EQ(gm.GameStatus, "Loose");
  // The recorded status is already "Loose", so GameLoose sets it before calling the controller;
  // the 2 is its reason index passed through.
  EXPECT_EQ(scene.controller->checks, (Checks{{2, 0, "Loose"}}));
  EXPECT_EQ(log->count(engine::LogLevel::Warning), 0u);

  // This second loss adds no check, only the warning. The second record below, with reason 0,
  // comes from the TaskComplete that follows.
  gm.GameLoose(0);
  gm.TaskComplete();  // a late objective report still reaches the controller
  EXPECT_EQ(gm.GameStatus, "Loose");
  EXPECT_EQ(scene.controller->checks, (Checks{{2, 0, "Loose"}, {0, 0, "Loose"}}));
  EXPECT_EQ(log->countText("Game loose being called multiple times !"), 1u);
}

TEST(GameManager, TimerAndVehicleCallsReachTheController) {
  GameplayScene scene;
  GameManager& gm = GameManager::Instance();
  gm.PauseTimer();
  gm.ResumeTimer();
  gm.SwitchPlayer(1, false);
  // Causes none of the recorded calls: the lists below hold only what the three calls before it
  // produced.
  gm.UpdateInventory();
  EXPECT_EQ(scene.controller->pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(scene.controller->switches, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_TRUE(scene.controller->checks.empty());
}

// Outside gameplay (no world, no tagged object, a tagged object without a
// controller) only the session's own bookkeeping happens.
TEST(GameManager, WithoutLevelControllerOnlyBookkeeping) {
  enum class Setup { NoWorld, NoTaggedObject, TaggedWithoutController };
  for (const Setup setup : {Setup::NoWorld, Setup::NoTaggedObject, Setup::TaggedWithoutController}) {
    SCOPED_TRACE(static_cast<int>(setup));
    // The optional lets the NoWorld pass run without ever constructing a world.
    std::optional<engine::World> world;
    FakeLevelController* elsewhere = nullptr;
    if (setup != Setup::NoWorld) {
      world.emplace();
      // A controller on an untagged object must not be picked up.
      elsewhere = world->createObject("Other")->addComponent<FakeLevelController>();
      if (setup == Setup::TaggedWithoutController) world->createObject("GC")->setTag("GameController");
    }
    GameManager& gm = GameManager::Instance();
    // The session outlives each pass, so both values are set again; otherwise the "Loose" left by
    // the previous setup would still be there when GameLoose is called.
    gm.Objectives = 2;
    gm.GameStatus.reset();

    gm.TaskComplete();
    gm.GameLoose(0);
    gm.PauseTimer();
    gm.ResumeTimer();
    gm.SwitchPlayer(0, true);

    // From 2 to 1: the count goes down even though nobody is there to be told.
    EXPECT_EQ(gm.Objectives, 1);
    EXPECT_EQ(gm.GameStatus, "Loose");
    if (elsewhere) {
      EXPECT_TRUE(elsewhere->checks.empty());
      EXPECT_TRUE(elsewhere->pauses.empty());
      EXPECT_TRUE(elsewhere->switches.empty());
    }
  }
}

TEST(Scenes, ValuesAndSceneNames) {
  struct Case {
    Scenes scene;
    int value;
    const char* name;
  };
  for (const Case c :
       {Case{Scenes::SplashScreen, 0, "SplashScreen"}, Case{Scenes::MainMenu, 1, "MainMenu"},
        Case{Scenes::LevelSelection, 2, "LevelSelection"},
        Case{Scenes::PlayerSelection, 3, "PlayerSelection"}, Case{Scenes::GamePlay, 4, "GamePlay"}}) {
    EXPECT_EQ(static_cast<int>(c.scene), c.value);
    EXPECT_EQ(sceneName(c.scene), c.name);
  }
  // A value outside the enumeration gives an empty name rather than some other scene's.
  EXPECT_EQ(sceneName(static_cast<Scenes>(9)), "");
  EXPECT_EQ(static_cast<int>(RewardTypes::Coins), 0);
  EXPECT_EQ(static_cast<int>(RewardTypes::Other), 1);
}

}  // namespace
