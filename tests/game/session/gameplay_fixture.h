/*
 * Assembles the objects a level controller needs and lets tests drive it frame by frame without a
 * display. A test describes its levels as LevelSpec values and calls start, which sets the
 * session's level, builds everything around an inactive controller, then activates it and runs one
 * frame. From there tests call the controller or the session directly, advance time with run and
 * read the results from the panels, texts and recorded ad requests. Options such as realCar have
 * to be set before start, because the build reads them only once.
 */
#pragma once
// A small gameplay scene for the level controller: the panels and texts it
// drives, a car under "Player", the sound-effect holder, and levels whose
// finish points are plain objects. Each test gets its own data and
// configuration folders and a fresh progress record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/free_mode.h"
#include "game/persistence/save_data.h"
#include "game/services/ads_manager.h"
#include "game/session/game_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/engine.h"
#include "platform/services/recording.h"
#include "platform/services/services.h"
#include "platform/support/temp_folder.h"
#include "platform/ui/graphic.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_definition.h"

// Describes one level briefly; build turns it into the controller's full level data. The defaults
// give an untimed level with one objective and no reward.
struct LevelSpec {
  int objectives = 1;
  bool timed = false;
  int minutes = 0, seconds = 0;
  // For example {{100}, {50, 25}} makes two reward levels, the second with two coin entries.
  std::vector<std::vector<int>> coinTiers;  // coin amounts per tier; rewards on when not empty
};

class GameplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed memory size keeps results from depending on the machine that runs the tests.
    engine::Application::setSystemMemorySize(4096);
    // The progress record is shared through a static, so it is replaced here; otherwise coins or
    // levels from one test would carry over into the next.
    SaveData::Instance = std::make_shared<SaveData>();
    GameManager::Instance().Initialized = true;
  }

  engine::GameObject* object(const std::string& name, engine::GameObject* parent = nullptr) {
    engine::GameObject* g = world.createObject(name);
    if (parent) g->transform().setParent(&parent->transform(), false);
    return g;
  }
  engine::ui::Text* text(const std::string& name) { return object(name)->addComponent<engine::ui::Text>(); }

  // Builds the scene with the session on `level` and starts it (one frame).
  Tallo_GameController& start(const std::vector<LevelSpec>& levels, int level, int playableLevels = 6) {
    // Levels count from 1 here. The session gets its level before the controller is activated, so
    // the controller's first frame already sees it.
    GameManager::Instance().CurrentLevel = level;
    build(levels, playableLevels);
    controller->gameObject().setActive(true);
    runner.runFrames(1);
    return *controller;
  }

  // Creates the scene but starts nothing: the controller's object stays inactive until start
  // activates it. It returns void because a fatal assertion such as the ASSERT_TRUE below can only
  // leave a void function.
  void build(const std::vector<LevelSpec>& levels, int playableLevels) {
    engine::GameObject* holder = object("GameController");
    holder->setTag("GameController");
    // Deactivated before the component is added, so the controller can't start while its fields
    // are still empty.
    holder->setActive(false);
    controller = holder->addComponent<Tallo_GameController>();
    Tallo_GameController& c = *controller;
    c.PlayableLevels = playableLevels;
    object("SFXController");
    auto recording = std::make_unique<engine::RecordingAdvertising>();
    // The raw pointer is taken before ownership moves to the services. It only observes, and must
    // not be used once the world is gone.
    ads = recording.get();
    world.system<engine::Services>().setAds(std::move(recording));
    object("AdsManager")->addComponent<AdsManager>();
    engine::GameObject* playerHolder = object("Player");
    if (realCar) {
      std::string error;
      const auto def =
          engine::loadCarDefinition(std::string(TAXI_CONTENT_DIR) + "/vehicles/taxi.json", &error);
      ASSERT_TRUE(def) << error;
      car = &engine::CarController::spawn(world, *def, engine::Vec3(0.f), engine::identityRotation())
                 ->gameObject();
      car->transform().setParent(&playerHolder->transform(), true);
    } else {
      car = object("Car", playerHolder);
    }
    // The tag goes on the car itself, while its parent is merely named "Player"; a search by tag
    // and one by name give different objects.
    car->setTag("Player");
    Player_Attributes player;
    player.PlayerObject = car;
    c.Players.push_back(player);

    Game_Dialogues& ui = c.Game_Elements;
    // Pairs the address of each field with an object name, so the loop can write through the
    // pointer. A new panel needs one more entry here, or its field stays unset.
    for (const auto& [panel, name] :
         std::initializer_list<std::pair<engine::Ref<engine::GameObject>*, const char*>>{
             {&ui.LevelComplete, "LevelComplete"},
             {&ui.FinalComplete, "FinalComplete"},
             {&ui.LevelFailed, "LevelFailed"},
             {&ui.ReasonObject, "ReasonObject"},
             {&ui.GameExit, "GameExit"},
             {&ui.PauseMenu, "PauseMenu"},
             {&ui.HelpScreen, "HelpScreen"},
             {&ui.LoadingScreen, "LoadingScreen"},
             {&ui.Timer, "TimerPanel"}})
      *panel = object(name);
    ui.ReasonObject->setActive(false);
    ui.GameOverLogo = object("GameOverLogo")->addComponent<engine::ui::Image>();
    ui.GameOverText = text("GameOverText");
    ui.Timer_txt = text("Timer_txt");
    ui.InstructionText = text("InstructionText");
    c.SFX_Elements.CountDown = object("CountDown");
    c.SFX_Elements.CountDown->setActive(false);
    c.SFX_Elements.BGMusicLoops.push_back(object("GamePlayBG-1"));
    c.Map = object("Map");
    c.Timer = object("Timer");
    c.InstructionBar = object("InstructionBar");
    c.MapCam = object("MapCam");
    c.Directions = object("Directions");
    c.BillCaluclationPanel = object("Bill");
    c.BillCaluclationPanel->setActive(false);
    for (const auto& [field, name] :
         std::initializer_list<std::pair<engine::Ref<engine::ui::Text>*, const char*>>{
             {&c.LevelText, "LevelText"},
             {&c.TimeText, "TimeText"},
             {&c.DistanceText, "DistanceText"},
             {&c.TotalBill, "TotalBill"}})
      *field = text(name);
    c.SettingPanel = object("SettingPanel");
    c.Tick = object("Tick");
    c.Tick2 = object("Tick2");
    // Short win and loose delays keep tests quick, but they still have to run past one second to
    // see what follows.
    c.GameWinDelay = 1.f;
    c.GameLooseDelay = 1.f;

    for (std::size_t n = 0; n < levels.size(); ++n) {
      const LevelSpec& spec = levels[n];
      Level_Data data;
      data.LevelObject = object("Level" + std::to_string(n + 1));
      data.PrimaryPlayer.SpawnPoint = object("Spawn" + std::to_string(n + 1));
      // Every level gets its own spot, (10, 0, 5) for level 1 and (20, 0, 5) for level 2, so a
      // car's position tells which spawn point was used.
      data.PrimaryPlayer.SpawnPoint->transform().setPosition({10.f * static_cast<float>(n + 1), 0.f, 5.f});
      for (int i = 0; i < spec.objectives; ++i) {
        Objectives_Info objective;
        // Names restart in each level, so with several levels there are several objects called
        // "Finish1". Use finishPoint() to reach a particular one instead of searching by name.
        objective.FinishPoint = object("Finish" + std::to_string(i + 1), data.LevelObject.get());
        objective.Instruction = "Instruction " + std::to_string(i + 1);
        data.Objectives.push_back(objective);
      }
      data.isTimeBased = spec.timed;
      data.Minutes = spec.minutes;
      data.Seconds = spec.seconds;
      // Rewards have no switch of their own in LevelSpec: an empty tier list turns them off.
      data.GiveReward = !spec.coinTiers.empty();
      for (const std::vector<int>& tier : spec.coinTiers) {
        Reward_Data rewardTier;
        // Every amount becomes a separate Coins entry of the same tier; the amounts are not added
        // up.
        for (int amount : tier) rewardTier.RewardInfo.push_back({RewardTypes::Coins, amount});
        data.RewardLevels.push_back(rewardTier);
      }
      c.Levels.push_back(data);
    }
  }

  // Call only after start with realCar set: the bare car has no CarController, and the null result
  // would be dereferenced.
  engine::CarController& carController() const { return *car->getComponent<engine::CarController>(); }

  // Both numbers count from 1: finishPoint(2, 1) reads Levels[1].Objectives[0]. Nothing checks the
  // range, so 0 would wrap to a huge index.
  engine::GameObject* finishPoint(int level, int objective) const {
    return controller->Levels[static_cast<std::size_t>(level - 1)]
        .Objectives[static_cast<std::size_t>(objective - 1)]
        .FinishPoint.get();
  }
  std::string instruction() const { return controller->Game_Elements.InstructionText->text; }
  // An unset or expired reference counts as inactive, so EXPECT_FALSE(active(...)) alone doesn't
  // prove that the panel exists.
  bool active(const engine::Ref<engine::GameObject>& obj) const { return obj && obj->activeSelf(); }
  void run(double seconds) { runner.runSeconds(seconds); }
  // Completes the level's one objective and confirms the bill, twice: a
  // second press changes nothing.
  void winAndConfirm() {
    // One report is enough only for a level with a single objective; with more, the count would
    // not reach zero here.
    GameManager::Instance().TaskComplete();
    controller->OKBill();
    controller->OKBill();
  }

  // Members are destroyed in reverse order, so the folders, declared first, outlive the world and
  // anything it still saves while shutting down.
  testing_support::AppFolders folders;  // data (the save file) and stored settings
  engine::World world;
  // Works on the world above and so has to be declared after it.
  engine::HeadlessRunner runner{world};
  engine::ScopedCapture log;
  // Null until build has run, and owned by the world's services from then on.
  engine::RecordingAdvertising* ads = nullptr;  // what the advertising wrapper asked for
  bool realCar = false;                         // the vehicle package's car instead of a bare object
  Tallo_GameController* controller = nullptr;
  engine::GameObject* car = nullptr;
};
