/*
 * Runs the gameplay controller through whole levels: start-up, objectives, win, loss, pause, scene
 * changes and gaps in its configuration. Reports go to the GameManager singleton, which passes
 * them to the controller; the tests then let time pass and read panels, log lines, ad requests and
 * the save data. End panels appear after delays and destroyed objects disappear at the end of a
 * frame, so many checks depend on how far the test has run. Level numbers count from 1, while the
 * Levels list counts from 0.
 */
#include "game/session/tallo_game_controller.h"

#include <gtest/gtest.h>

#include "game/persistence/tallo_save_load.h"
#include "gameplay_fixture.h"
#include "platform/ui/handler_registry.h"
#include "platform/vehicle/chase_camera.h"

namespace {

using engine::LogLevel;
using engine::Time;

using LevelController = GameplayFixture;

TEST_F(LevelController, FirstFrameKeepsTheChosenLevelAndPlacesTheCar) {
  Tallo_GameController& c = start({LevelSpec{}, LevelSpec{}, LevelSpec{}}, 2);
  EXPECT_EQ(c.currentLevel, 2);
  EXPECT_EQ(GameManager::Instance().Objectives, 1);
  // Level 2 is the record at index 1.
  EXPECT_TRUE(active(c.Levels[1].LevelObject));
  // The other levels and their spawn points are gone at the end of the frame.
  EXPECT_FALSE(c.Levels[0].LevelObject.exists());
  EXPECT_FALSE(c.Levels[2].PrimaryPlayer.SpawnPoint.exists());
  // The start position shows which level placed the car: x is 20 for level 2, where level 1 uses
  // 10.
  EXPECT_EQ(car->transform().position(), engine::Vec3(20.f, 0.f, 5.f));
  EXPECT_EQ(c.PlayerMain.get(), car);
  EXPECT_EQ(c.PlayerInUse.get(), car);
  EXPECT_TRUE(c.FX_AudioSource.exists());
  EXPECT_EQ(c.FX_AudioSource->transform().parent(), &world.find("SFXController")->transform());
  EXPECT_FALSE(active(c.Game_Elements.Timer));  // untimed
  EXPECT_TRUE(log->contains("gameplay_2_started=====gameplay_2_started======2"));
  EXPECT_EQ(SaveData::Instance->RateUs, 1);
  // Start-up alone already writes the save file; nothing has been won yet.
  EXPECT_TRUE(std::filesystem::exists(Tallo_SaveLoad::GetSavePath()));
}

TEST_F(LevelController, ObjectivesShowInTurnAndTheLastOpensTheBill) {
  Tallo_GameController& c = start({LevelSpec{.objectives = 3}}, 1);
  GameManager& session = GameManager::Instance();
  EXPECT_EQ(instruction(), "Instruction 1");
  EXPECT_TRUE(finishPoint(1, 1)->activeSelf());
  EXPECT_FALSE(finishPoint(1, 2)->activeSelf());

  session.TaskComplete();
  // The finished point is removed at the end of a frame, so a frame has to pass before exists()
  // turns false.
  runner.runFrames(1);
  EXPECT_EQ(instruction(), "Instruction 2");
  EXPECT_FALSE(c.Levels[0].Objectives[0].FinishPoint.exists());
  EXPECT_TRUE(finishPoint(1, 2)->activeSelf());
  EXPECT_FALSE(active(c.BillCaluclationPanel));

  session.TaskComplete();
  runner.runFrames(1);
  EXPECT_EQ(instruction(), "Instruction 3");
  EXPECT_FALSE(c.Levels[0].Objectives[1].FinishPoint.exists());

  session.TaskComplete();
  runner.runFrames(1);
  EXPECT_EQ(c.FinishCount, 3);
  // The last finish point is switched off but kept, unlike the earlier ones, which are destroyed.
  // The assertion guards the access on the next line.
  ASSERT_TRUE(c.Levels[0].Objectives[2].FinishPoint.exists());
  EXPECT_FALSE(finishPoint(1, 3)->activeSelf());
  EXPECT_TRUE(active(c.BillCaluclationPanel));
  EXPECT_FALSE(active(c.SFX_Elements.BGMusicLoops[0]));
  EXPECT_EQ(log->count(LogLevel::Warning), 0u);
}

TEST_F(LevelController, ALossEndsTheLevelOnceAndASecondOnlyWarns) {
  Tallo_GameController& c = start({LevelSpec{.objectives = 2}}, 1);
  // Set after start(), which works because the reason is looked up when the loss is reported.
  c.ReasonBased = true;
  c.States.push_back({"drowned", "You drove into the water"});
  GameManager::Instance().GameLoose(0);
  // The second report must change nothing but the log: one warning, and still a single failed
  // event.
  GameManager::Instance().GameLoose(0);
  EXPECT_TRUE(active(c.Game_Elements.ReasonObject));
  EXPECT_EQ(c.Game_Elements.GameOverText->text, "You drove into the water");
  EXPECT_EQ(c.Game_Elements.GameOverLogo->sprite, "drowned");
  EXPECT_FALSE(active(c.Game_Elements.LevelFailed));  // after GameLooseDelay
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
  EXPECT_FALSE(active(c.Map));
  EXPECT_TRUE(engine::AudioListener::pause());  // StopVoice
  // The failure panel opens while time still runs; the freeze follows about two seconds later.
  EXPECT_EQ(Time::timeScale(), 1.f);
  run(2.1);
  EXPECT_EQ(Time::timeScale(), 0.f);
  EXPECT_EQ(log->countText("Game loose being called multiple times !"), 1u);
  EXPECT_EQ(log->countText("gameplay_1_failed=====gameplay_1_failed======1"), 1u);
  EXPECT_FALSE(active(c.Game_Elements.LevelComplete));
}

TEST_F(LevelController, AnUnknownFailureReasonOnlyWritesAnError) {
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  c.ReasonBased = true;
  // No text is registered for index 3. The missing reason costs only the reason panel, and the
  // loss itself still goes through.
  GameManager::Instance().GameLoose(3);
  EXPECT_TRUE(log->contains("Game over reason for index 3 does not exist !"));
  EXPECT_FALSE(active(c.Game_Elements.ReasonObject));
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
}

TEST_F(LevelController, WinningTheLastLevelShowsFinalCompleteAndNextLevelDoesNothing) {
  SaveData::Instance->Level = 3;
  // The third argument makes level 3 the last one. The number of level records does not decide it,
  // as a level with a single record still ends in LevelComplete when that argument is left out.
  Tallo_GameController& c = start({LevelSpec{}, LevelSpec{}, LevelSpec{}}, 3, 3);
  winAndConfirm();
  run(1.0);
  EXPECT_TRUE(active(c.BillCaluclationPanel));
  run(2.0);  // bill closed and hidden; the end routine has started at 2.1 s
  EXPECT_FALSE(active(c.BillCaluclationPanel));
  // The unlock is stored before the end panel shows, and it goes one past the last level, to 4.
  EXPECT_EQ(SaveData::Instance->Level, 4);
  // This brings the total to 4.0 s, past the 3.1 s at which the panel is due (2.1 s plus the delay
  // of 1 s).
  run(1.0);  // GameWinDelay
  EXPECT_TRUE(active(c.Game_Elements.FinalComplete));
  EXPECT_FALSE(active(c.Game_Elements.LevelComplete));
  EXPECT_EQ(log->countText("gameplay_completed=====gameplay_completed======3"), 1u);
  EXPECT_EQ(ads->requests, (std::vector<std::string>{"hideMediumRectangle", "showMediumRectangle"}));
  run(2.1);
  EXPECT_EQ(Time::timeScale(), 0.f);

  // There is no level 4 to go to, so the call must leave the session, the loading screen and the
  // log as they are.
  c.NextLevel();
  runner.runFrames(1);
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 3);
  EXPECT_FALSE(active(c.Game_Elements.LoadingScreen));
  EXPECT_FALSE(log->contains("gameplay_to_next_level"));
}

TEST_F(LevelController, WinningAnEarlierLevelUnlocksTheNextAndNextLevelMovesOn) {
  // The scene needs no content: the test only asks which scene is active and whether the old
  // objects are gone.
  std::vector<engine::SceneEntry> scenes{{"GamePlay", [](engine::World&) {}}};
  world.scenes().setBuildList(scenes);
  SaveData::Instance->Level = 1;
  Tallo_GameController& c = start({LevelSpec{}, LevelSpec{}}, 1);
  winAndConfirm();
  run(4.5);
  EXPECT_TRUE(active(c.Game_Elements.LevelComplete));
  EXPECT_TRUE(log->contains("gameplay_1_completed=====gameplay_1_completed======1"));
  EXPECT_EQ(SaveData::Instance->Level, 2);
  // A fresh SaveData drops the values in memory, so the 2 read next can only come from the file
  // written by the win.
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Level, 2);

  c.NextLevel();
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
  // The event carries the level being left, 1, although the session already stands at 2.
  EXPECT_TRUE(log->contains("gameplay_to_next_level=====gameplay_to_next_level======1"));
  EXPECT_EQ(Time::timeScale(), 1.f);
  // The scene is swapped during this frame and c goes with it, so only the world and the session
  // may be read from here on.
  runner.runFrames(1);
  EXPECT_EQ(world.scenes().activeSceneName(), "GamePlay");
  EXPECT_EQ(world.findWithTag("GameController"), nullptr);  // the old scene is gone
}

TEST_F(LevelController, ReplayingAnOlderLevelUnlocksNothing) {
  SaveData::Instance->Level = 4;
  start({LevelSpec{}, LevelSpec{}}, 2);
  winAndConfirm();
  run(4.5);
  // Winning level 2 would unlock 3, which is below the saved 4; the saved level may only grow.
  EXPECT_EQ(SaveData::Instance->Level, 4);
}

TEST_F(LevelController, ALossAfterTheWinNeitherPaysAgainNorTakesTheUnlockBack) {
  SaveData::Instance->Level = 1;
  Tallo_GameController& c = start({LevelSpec{.coinTiers = {{100}}}}, 1);
  GameManager::Instance().TaskComplete();
  // The session has already decided on a win, so this report must not replace the end routine that
  // OKBill starts.
  GameManager::Instance().GameLoose(0);  // the car falls into water while the bill is open
  EXPECT_EQ(SaveData::Instance->Coins, 100);
  c.OKBill();
  run(4.5);
  EXPECT_TRUE(active(c.Game_Elements.LevelComplete));
  EXPECT_FALSE(active(c.Game_Elements.LevelFailed));
  EXPECT_EQ(SaveData::Instance->Level, 2);
  EXPECT_EQ(SaveData::Instance->Coins, 100);
}

TEST_F(LevelController, ALateObjectiveAfterALossPaysNothing) {
  Tallo_GameController& c = start({LevelSpec{.coinTiers = {{100}}}}, 1);
  GameManager::Instance().GameLoose(0);
  // The mirror case: once the loss is in, finishing the only objective opens no bill and pays no
  // coins.
  GameManager::Instance().TaskComplete();
  EXPECT_EQ(SaveData::Instance->Coins, 0);
  EXPECT_FALSE(active(c.BillCaluclationPanel));
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
}

TEST_F(LevelController, RetryReloadsTheSceneOnTheSameLevel) {
  int builds = 0;
  world.scenes().setBuildList({{"GamePlay", [&](engine::World&) { ++builds; }}});
  // Builds the scene once and makes it the active one, which gives the retry something to reload;
  // the count reaches 2 after it.
  world.scenes().loadNow(0);
  Tallo_GameController& c = start({LevelSpec{}, LevelSpec{}}, 2);
  c.RetryLevel();
  // Checked before the next frame, as the reload removes the controller that c refers to.
  EXPECT_TRUE(active(c.Game_Elements.LoadingScreen));
  EXPECT_TRUE(log->contains("gameplay_to_replay_level=====gameplay_to_replay_level======2"));
  runner.runFrames(1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 2);
}

TEST_F(LevelController, MainMenuLoadsThePreviousScene) {
  // MainMenu stands second in the build list, and the load takes effect in the next frame.
  world.scenes().setBuildList({{"GamePlay", [](engine::World&) {}}, {"MainMenu", [](engine::World&) {}}});
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  c.MainMenu();
  EXPECT_TRUE(log->contains("gameplay_to_main_menu=====gameplay_to_main_menu======1"));
  runner.runFrames(1);
  EXPECT_EQ(world.scenes().activeSceneName(), "MainMenu");
}

TEST_F(LevelController, PauseHoldsTheGameAndResumeReleasesIt) {
  Tallo_GameController& c = start({LevelSpec{.timed = true, .minutes = 1}}, 1);
  c.PauseGame();
  EXPECT_EQ(Time::timeScale(), 0.f);
  EXPECT_TRUE(engine::AudioListener::pause());
  EXPECT_EQ(ads->requests.back(), "showMediumRectangle");
  // The countdown follows scaled time: three seconds pass for the runner, yet no tick is due while
  // the scale is 0.
  run(3.0);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:59");
  c.ResumeGame();
  EXPECT_EQ(Time::timeScale(), 1.f);
  EXPECT_FALSE(engine::AudioListener::pause());
  EXPECT_EQ(ads->requests.back(), "hideMediumRectangle");
  // One tick falls within these 1.5 s, so the time spent paused is not caught up afterwards.
  run(1.5);
  EXPECT_EQ(c.Game_Elements.Timer_txt->text, "00:58");
}

TEST_F(LevelController, ButtonsArePressedByNameAndReachTheVehiclePackage) {
  // Has to be set before start(), which creates the car.
  realCar = true;
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  engine::GameObject* camera = object("VEHCamera");
  auto* chase = camera->addComponent<engine::ChaseCamera>();
  chase->target = car;
  c.VEHCamera = camera;
  // Goes through the name lookup that the buttons use, so a handler that is renamed or not bound
  // makes the assertions below fail.
  auto press = [&](const char* name) { return engine::ui::HandlerRegistry::invoke(world, name); };

  ASSERT_TRUE(press("Tallo_GameController.ResetPlayerCamera"));
  EXPECT_EQ(chase->mode(), 1);
  // 30 degrees of heading and 90 of roll: the reset must remove the roll and keep the heading.
  car->transform().setRotation(engine::eulerDegrees(0.f, 30.f, 90.f));  // on its side
  ASSERT_TRUE(press("Tallo_GameController.ResetPlayerPosition"));
  EXPECT_NEAR(glm::dot(car->transform().up(), engine::kUp), 1.f, 1e-3f);
  EXPECT_NEAR(car->transform().eulerAngles().y, 30.f, 0.5f);  // heading kept
  ASSERT_TRUE(press("Tallo_GameController.PauseGame"));
  EXPECT_EQ(Time::timeScale(), 0.f);
  ASSERT_TRUE(press("Tallo_GameController.ResumeGame"));
  EXPECT_EQ(Time::timeScale(), 1.f);

  // The names go with the controller.
  world.destroy(&c.gameObject());
  runner.runFrames(1);
  EXPECT_FALSE(world.system<engine::ui::HandlerRegistry>().isBound("Tallo_GameController.PauseGame"));
}

// The pair holds the memory size in megabytes and whether the camera and the light should be on.
class DeviceMemory : public GameplayFixture, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(DeviceMemory, TheMiniMapCameraAndTheLightNeedMoreThan2048Megabytes) {
  const auto [megabytes, on] = GetParam();
  // Comes before start() because the size is read while the controller starts.
  engine::Application::setSystemMemorySize(megabytes);
  Tallo_GameController& c = start({LevelSpec{}}, 1);
  EXPECT_EQ(active(c.MapCam), on);
  EXPECT_EQ(active(c.Directions), on);
}
// The two sizes sit on either side of the limit: 2048 itself still counts as too little.
INSTANTIATE_TEST_SUITE_P(LevelController, DeviceMemory,
                         ::testing::Values(std::pair{2048, false}, std::pair{2049, true}));

TEST_F(LevelController, ConfigurationGapsAreReportedAndSkipped) {
  // build() leaves the controller inactive, so the records can be changed before setActive(true)
  // lets it start and check them.
  build({LevelSpec{.objectives = 0, .coinTiers = {}}}, 6);
  controller->Levels[0].GiveReward = true;
  GameManager::Instance().CurrentLevel = 1;
  GameManager::Instance().CurrentPlayer = 4;
  controller->gameObject().setActive(true);
  runner.runFrames(1);
  EXPECT_TRUE(log->contains("No Objectives have been defined in the inspector !"));
  EXPECT_TRUE(log->contains("No Rewards have been defined in the inspector !"));
  EXPECT_TRUE(log->contains("Player->4 has not been assigned in the inspector !"));
  // Index -1 must be caught before the player list is read; it ends in a log line, not an access.
  controller->SwitchPlayer(-1, true);
  EXPECT_TRUE(log->contains("Player at index-> -1 does not exist !"));
  // With no objectives left to count the only report is a win.
  GameManager::Instance().TaskComplete();
  EXPECT_TRUE(active(controller->BillCaluclationPanel));
  EXPECT_EQ(controller->TotalBill->text, "0 $");
  // The log spells this one with a small "rewards": it comes from the payment, while the line with
  // the capital was written at start-up.
  EXPECT_TRUE(log->contains("No rewards have been defined in the inspector !"));
}

TEST_F(LevelController, AnEmptyInstructionIsReported) {
  build({LevelSpec{.objectives = 2}}, 6);
  // Cleared between build() and activation, because the texts are checked at start-up. Index 1 is
  // reported as Objective->2, counted from 1.
  controller->Levels[0].Objectives[1].Instruction.clear();
  GameManager::Instance().CurrentLevel = 1;
  controller->gameObject().setActive(true);
  runner.runFrames(1);
  EXPECT_TRUE(log->contains("Please write insctruction for Level->1 Objective->2 in the inspector !"));
}

TEST_F(LevelController, ASessionLevelWithoutARecordRunsWithoutALevel) {
  // The session asks for level 5 with a single record configured. level() then returns null, and
  // the loss routine has to manage without a level.
  Tallo_GameController& c = start({LevelSpec{}}, 5);
  EXPECT_TRUE(log->contains("Level->5 has not been defined in the inspector !"));
  EXPECT_EQ(c.level(), nullptr);
  GameManager::Instance().GameLoose(0);
  run(1.1);
  EXPECT_TRUE(active(c.Game_Elements.LevelFailed));
}

}  // namespace
