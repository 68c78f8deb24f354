/*
 * Drives a gameplay scene from setup to result panel. awake binds the buttons; start then resets
 * the session's status, hides panels and vehicles, creates the effects source, spawns the vehicle
 * and after that opens the level and its first finish point. Mission reports arrive in
 * OnLevelCheck, which looks at the session's objective count and status and either moves on to the
 * next finish point or decides the outcome. FinishCount ties finish points and instructions
 * together, while outcome_ and ended_ keep a level from being decided or ended twice. In free
 * mode, or without a level record, level() is null and the objective steps are skipped.
 */
#include "game/session/tallo_game_controller.h"

#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/services/ads_manager.h"
#include "game/services/log_events.h"
#include "game/session/free_mode.h"
#include "game/session/game_manager.h"
#include "game/session/player_car.h"
#include "platform/app/application.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/graphics/light.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/settings/stored_settings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"

using engine::Debug;
using engine::GameObject;
using engine::Time;

namespace {

// Devices with this much memory or less run without the mini-map camera and the light object.
constexpr int kLowMemoryMegabytes = 2048;
constexpr float kDirectionalLightIntensity = 0.8f;
constexpr double kTimerPeriod = 1.0;  // s

void setActive(const engine::Ref<GameObject>& obj, bool active) {
  if (GameObject* g = obj.get()) g->setActive(active);
}

// The medium-rectangle advert, through the scene's advertising wrapper.
void showMediumRectangle() {
  if (AdsManager* ads = AdsManager::instance.get()) ads->showMerc();
}
void hideMediumRectangle() {
  if (AdsManager* ads = AdsManager::instance.get()) ads->HideMerc();
}

// The buttons of the level interface, bound as "Tallo_GameController." + name.
using Button = void (Tallo_GameController::*)();
// awake binds one handler per row, so a new button without parameters needs just a row here; a
// method with parameters does not fit the Button type and is bound separately.
constexpr std::pair<const char*, Button> kButtons[] = {
    {"PauseGame", &Tallo_GameController::PauseGame},
    {"ResumeGame", &Tallo_GameController::ResumeGame},
    {"RetryLevel", &Tallo_GameController::RetryLevel},
    {"NextLevel", &Tallo_GameController::NextLevel},
    {"MainMenu", &Tallo_GameController::MainMenu},
    {"ResetPlayerPosition", &Tallo_GameController::ResetPlayerPosition},
    {"ResetPlayerCamera", &Tallo_GameController::ResetPlayerCamera},
    {"OKBill", &Tallo_GameController::OKBill},
    {"Setting", &Tallo_GameController::Setting},
    {"CloseSetting", &Tallo_GameController::CloseSetting},
    {"Steering", &Tallo_GameController::Steering},
    {"Buttons", &Tallo_GameController::Buttons},
    {"Tilt", &Tallo_GameController::Tilt},
    {"Auto", &Tallo_GameController::Auto},
    {"Manual", &Tallo_GameController::Manual},
    {"ChangeControl", &Tallo_GameController::ChangeControl},
};
constexpr const char* kHandlerPrefix = "Tallo_GameController.";

}  // namespace

void Tallo_GameController::awake() {
  setActive(Environment, true);
  for (const auto& entry : kButtons) {
    const auto method = entry.second;  // a named copy: lambdas cannot capture structured bindings in clang 14
    handlers_.bind(world(), std::string(kHandlerPrefix) + entry.first, [this, method] { (this->*method)(); });
  }
  // Bound apart from the table because it takes an index. DeactivatePlayer ignores that index and
  // hides the active vehicle.
  handlers_.bind(world(), std::string(kHandlerPrefix) + "DeactivatePlayer",
                 std::function<void(int)>([this](int index) { DeactivatePlayer(index, true); }));
}

// The handlers capture this, so they must leave the registry before the component goes.
void Tallo_GameController::onDestroy() { handlers_.unbindAll(); }

void Tallo_GameController::start() {
  if (engine::Application::systemMemorySize() <= kLowMemoryMegabytes) {
    setActive(MapCam, false);
    setActive(Directions, false);
  } else {
    setActive(MapCam, true);
    if (Directions)
      if (auto* light = Directions->getComponent<engine::DirectionalLight>())
        light->intensity = kDirectionalLightIntensity;
  }

  GameManager& session = GameManager::Instance();
  engine::AudioListener::setPause(false);
  // A loss left over from the previous run would make the first report in OnLevelCheck count as
  // lost.
  session.GameStatus.reset();
  // A retry from the pause menu reloads the scene with time stopped and audio paused; RetryLevel
  // undoes neither, so both are undone here.
  Time::setTimeScale(1.f);
  engine::AudioListener::setPause(false);

  // Copies for this scene: NextLevel raises only the session's number, so currentLevel keeps
  // naming the level played here.
  currentLevel = session.CurrentLevel;
  currentPlayer = session.CurrentPlayer;

  const Level_Data* data = level();
  if (!FreeModeFlag::isFreeMode) {
    isTimerEnabled = data && data->isTimeBased;
    setActive(Game_Elements.Timer, isTimerEnabled);
  }
  // Done once per session; repeating it on a retry would replace the progress held in memory with
  // a new SaveData.
  if (!session.Initialized) InitializeGame();
  InitializeLevel();
  InitializeAudio(&gameObject(), "FX_AudioSource");
  // The lookup uses the name just given to the new object. Without an SFXController none is
  // created, and playFx stays silent if the lookup finds nothing.
  FX_AudioSource = world().find("FX_AudioSource");
  SpawnPlayers();

  if (FreeModeFlag::isFreeMode) {
    setActive(Timer, false);
    setActive(InstructionBar, false);
  } else if (data) {
    ActivateLevel();
    if (!data->Objectives.empty()) ActivateFinishPoint();
    if (isTimerEnabled) {
      GameTimer();  // at once: the display starts a second below the limit
      invokeRepeating("GameTimer", kTimerPeriod, kTimerPeriod, [this] { GameTimer(); });
    }
  }

  logLevelEvent("gameplay_" + std::to_string(session.CurrentLevel) + "_started");
  if (SaveData::Instance && SaveData::Instance->RateUs == 0) {
    SaveData::Instance->RateUs = 1;
    Tallo_SaveLoad::SaveProgress();
  }
  // Must follow SpawnPlayers: playerCar prefers an active child, and InitializeLevel has switched
  // the configured vehicles off.
  PlayerInUse = playerCar(world());
  hideMediumRectangle();
  // Written only when the key is absent, so a stored choice of controls survives later scenes.
  if (!engine::StoredSettings::hasKey("PlayerControl")) engine::StoredSettings::setInt("PlayerControl", 1);
  if (!engine::StoredSettings::hasKey("AutoManual")) engine::StoredSettings::setInt("AutoManual", 2);
}

const Level_Data* Tallo_GameController::level() const {
  // Level numbers start at 1: with six records, level 1 is element 0, level 6 is element 5, and 0
  // or 7 gives null. Free mode gives null whatever the number.
  if (FreeModeFlag::isFreeMode || currentLevel < 1 || currentLevel > static_cast<std::int32_t>(Levels.size()))
    return nullptr;
  return &Levels[static_cast<std::size_t>(currentLevel - 1)];
}

void Tallo_GameController::InitializeGame() {
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  GameManager::Instance().Initialized = true;
}

void Tallo_GameController::InitializeLevel() {
  Time::setTimeScale(1.f);
  for (const auto* panel : {&Game_Elements.LevelComplete, &Game_Elements.FinalComplete,
                            &Game_Elements.LevelFailed, &Game_Elements.GameExit, &Game_Elements.LoadingScreen,
                            &Game_Elements.PauseMenu, &Game_Elements.HelpScreen})
    setActive(*panel, false);

  if (Players.empty()) {
    Debug::error("No Players have been assigned in the inspector !");
  } else {
    for (const Player_Attributes& player : Players) {
      setActive(player.PlayerObject, false);
      showControls(player, false);
    }
  }
  if (FreeModeFlag::isFreeMode) return;

  const Level_Data* data = level();
  if (!data) {
    // A session level without a record: the scene runs as a free drive
    // rather than reading past the list.
    Debug::error("Level->" + std::to_string(currentLevel) + " has not been defined in the inspector !");
    return;
  }
  if (!data->Objectives.empty()) {
    for (std::size_t i = 0; i < data->Objectives.size(); ++i) {
      setActive(data->Objectives[i].FinishPoint, false);
      if (data->Objectives[i].Instruction.empty())
        Debug::warning("Please write insctruction for Level->" +
                       std::to_string(GameManager::Instance().CurrentLevel) + " Objective->" +
                       std::to_string(i + 1) + " in the inspector !");
    }
  } else {
    Debug::error("No Objectives have been defined in the inspector !");
  }
  for (const ItemSpawner& item : data->Items) SetPlayerPosition(item.Item.get(), item.SpawnPoint.get());
  if (data->GiveReward && data->RewardLevels.empty())
    Debug::error("No Rewards have been defined in the inspector !");
}

void Tallo_GameController::InitializeAudio(GameObject* /*obj*/, const std::string& name) {
  AudioSource_Parent = world().find("SFXController");
  if (!AudioSource_Parent) {
    Debug::error("No SFXController in the scene: the level plays no sound effects !");
    return;
  }
  GameObject* source = world().createObject(name);
  engine::Transform& parent = AudioSource_Parent->transform();
  source->transform().setParent(&parent, false);
  source->transform().setPositionAndRotation(parent.position(), parent.rotation());
  source->addComponent<engine::AudioSource>()->priority = 128;
}

// Moves the chosen vehicle to its spawn point before SwitchPlayer activates it, so it does not
// first appear elsewhere. An invalid index leaves no vehicle activated.
void Tallo_GameController::SpawnPlayers() {
  if (Players.empty()) return;
  if (currentPlayer >= static_cast<std::int32_t>(Players.size())) {
    Debug::error("Player->" + std::to_string(currentPlayer) + " has not been assigned in the inspector !");
    return;
  }
  if (currentPlayer < 0) {
    Debug::error(std::to_string(currentPlayer) + " Index not found");
    return;
  }
  // level() is null in free mode, so the first level's spawn point is used there. Without a record
  // or spawn point the vehicle stays where the scene put it.
  const Level_Data* spawnLevel =
      FreeModeFlag::isFreeMode ? (Levels.empty() ? nullptr : &Levels.front()) : level();
  if (spawnLevel)
    SetPlayerPosition(Players[static_cast<std::size_t>(currentPlayer)].PlayerObject.get(),
                      spawnLevel->PrimaryPlayer.SpawnPoint.get());
  SwitchPlayer(currentPlayer, true);
}

void Tallo_GameController::SetPlayerPosition(GameObject* Player, GameObject* Position) {
  if (!Player || !Position) return;
  Player->transform().setPosition(Position->transform().position());
  Player->transform().setRotation(Position->transform().rotation());
}

// Hides the active vehicle, then shows the one at PlayerIndex with its controls. With isActive
// false the previous vehicle is not hidden, though PlayerMain still moves to the new one.
void Tallo_GameController::SwitchPlayer(int PlayerIndex, bool isActive) {
  // A negative index is as absent as one past the end.
  if (PlayerIndex > static_cast<int>(Players.size()) - 1 || PlayerIndex < 0) {
    Debug::error("Player at index-> " + std::to_string(PlayerIndex) + " does not exist !");
    return;
  }
  // Done before activation, because the new vehicle may be the same one and would otherwise end up
  // hidden.
  if (PlayerMain && isActive) PlayerMain->setActive(false);
  currentPlayer = PlayerIndex;
  SwitchControls();
  ActivatePlayer(currentPlayer);
}

// A canvas group takes precedence over a controls object. Hiding it leaves its object active but
// transparent, and turning off blocksRaycasts lets touches reach what lies behind.
void Tallo_GameController::showControls(const Player_Attributes& player, bool show) const {
  if (player.isCanvasGroup) {
    if (engine::ui::CanvasGroup* group = player._PlayerControlsGroup.get()) {
      group->alpha = show ? 1.f : 0.f;
      group->interactable = show;
      group->blocksRaycasts = show;
    }
  } else if (player.isControlsObject) {
    setActive(player._PlayerControlsObject, show);
  }
}

// Turns the controls of the other vehicles off but leaves their objects as they are; hiding the
// old vehicle is SwitchPlayer's job.
void Tallo_GameController::SwitchControls() {
  for (std::size_t i = 0; i < Players.size(); ++i) {
    const bool current = static_cast<std::int32_t>(i) == currentPlayer;
    if (current) setActive(Players[i].PlayerObject, true);
    showControls(Players[i], current);
  }
}

void Tallo_GameController::ActivatePlayer(int PlayerIndex) {
  PlayerMain = Players[static_cast<std::size_t>(PlayerIndex)].PlayerObject;
  setActive(PlayerMain, true);
}

void Tallo_GameController::DeactivatePlayer(int /*PlayerIndex*/, bool isActive) {
  if (isActive) setActive(PlayerMain, false);
}

// Needs a level record, as level() is dereferenced unchecked; start calls it only with one. The
// other levels' objects are destroyed, so changing level means loading the scene again.
void Tallo_GameController::ActivateLevel() {
  for (std::size_t i = 0; i < Levels.size(); ++i) {
    if (static_cast<std::int32_t>(i) == currentLevel - 1) {
      setActive(Levels[i].LevelObject, true);
    } else {
      world().destroy(Levels[i].PrimaryPlayer.SpawnPoint.get());
      world().destroy(Levels[i].LevelObject.get());
    }
  }
  const Level_Data& data = *level();
  GameManager::Instance().Objectives = static_cast<std::int32_t>(data.Objectives.size());
  // For example, 2 minutes and 30 seconds give 2 * 60 + 30 = 150.
  LevelTime = static_cast<float>(data.Minutes) * 60.f + static_cast<float>(data.Seconds);
}

// Needs at least one objective; the callers check. With three objectives, FinishCount 0 opens
// point 0, 1 destroys point 0 and opens point 1, 2 does the same for points 1 and 2, and 3 closes
// the last point.
void Tallo_GameController::ActivateFinishPoint() {
  const std::vector<Objectives_Info>& objectives = level()->Objectives;
  const auto count = static_cast<std::int32_t>(objectives.size());
  if (FinishCount == 0) {
    setActive(objectives[0].FinishPoint, true);
    ShowInstruction();
  } else if (FinishCount >= count) {
    setActive(objectives.back().FinishPoint, false);
  } else {
    if (GameObject* done = objectives[static_cast<std::size_t>(FinishCount - 1)].FinishPoint.get()) {
      world().destroy(done);
      Debug::print("Objective Complete");
    }
    setActive(objectives[static_cast<std::size_t>(FinishCount)].FinishPoint, true);
    ShowInstruction();
  }
}

// FinishCount is the index of the objective to show until it is raised, so the text must be set
// first.
void Tallo_GameController::ShowInstruction() {
  if (engine::ui::Text* text = Game_Elements.InstructionText.get())
    text->text = level()->Objectives[static_cast<std::size_t>(FinishCount)].Instruction;
  ++FinishCount;
}

// Sorts a report by the session's state: objectives left and no loss opens the next point, none
// left wins, and otherwise a loss ends the level.
void Tallo_GameController::OnLevelCheck(int reasonIndex) {
  if (FreeModeFlag::isFreeMode || !level()) {
    // A free drive has no objectives to count: any report ends it.
    if (ended_) return;
    playFx(SFX_Elements.LevelFailedSFX);
    startLevelStatus();
    return;
  }
  GameManager& session = GameManager::Instance();
  const bool lost = session.GameStatus == GameManager::LooseStatus;
  if (outcome_ != Outcome::Open) {
    Debug::warning("The level has already been decided; report ignored.");
    return;
  }
  const bool hasObjectives = !level()->Objectives.empty();
  if (session.Objectives >= 1 && !lost) {
    if (hasObjectives)
      ActivateFinishPoint();
    else
      Debug::warning("No Objectives have been defined in the inspector !");
  } else if (session.Objectives == 0) {
    // Set before rewards are paid, so a second report cannot pay them again. This branch is tested
    // before the loss, so with no objectives left a loss status does not count.
    outcome_ = Outcome::Won;
    if (hasObjectives)
      ActivateFinishPoint();
    else
      Debug::warning("No Objectives have been defined in the inspector !");
    if (level()->GiveReward) GiveRewards();
    DisableAudio();
    ShowBill();
  } else if (lost) {
    outcome_ = Outcome::Lost;
    DisableAudio();
    if (ReasonBased) SetGameOverReason(reasonIndex);
    playFx(SFX_Elements.LevelFailedSFX);
    startLevelStatus();
    // Scheduled after startLevelStatus, because the end routine begins with cancelInvoke and would
    // drop a call scheduled earlier.
    invoke("StopVoice", 1.0, [this] { StopVoice(); });
  }
}

void Tallo_GameController::startLevelStatus() {
  if (ended_) return;
  // Set before the routine starts, so a second call, even one made while it runs, returns above.
  ended_ = true;
  startRoutine(OnLevelStatus());
}

// Waits, shows the result panel, then freezes time two seconds later. With GameLooseDelay 1.5 the
// panel opens after 1.5 s and the game freezes after 3.5 s.
engine::Routine Tallo_GameController::OnLevelStatus() {
  // Stops the repeating GameTimer, which would otherwise keep being called during the waits.
  cancelInvoke();
  TimerPaused = true;
  setActive(SFX_Elements.CountDown, false);
  const std::string levelNumber = std::to_string(GameManager::Instance().CurrentLevel);
  // A decided level keeps its outcome; a free drive goes by the session's status.
  const bool lost = outcome_ == Outcome::Open ? GameManager::Instance().GameStatus == GameManager::LooseStatus
                                              : outcome_ == Outcome::Lost;
  if (lost) {
    co_await engine::WaitSeconds{GameLooseDelay};
    setActive(Game_Elements.LevelFailed, true);
    setActive(Map, false);
    logLevelEvent("gameplay_" + levelNumber + "_failed");
  } else {
    // Runs before the wait, so it does not depend on the scene lasting through GameWinDelay.
    UpdateLevel();
    co_await engine::WaitSeconds{GameWinDelay};
    setActive(currentLevel == PlayableLevels ? Game_Elements.FinalComplete : Game_Elements.LevelComplete,
              true);
    setActive(Map, false);
    showMediumRectangle();
    logLevelEvent(currentLevel == PlayableLevels ? std::string("gameplay_completed")
                                                 : "gameplay_" + levelNumber + "_completed");
  }
  co_await engine::WaitSeconds{2.0};
  Time::setTimeScale(0.f);
}

void Tallo_GameController::logLevelEvent(const std::string& name) const {
  LogEvents::Instance().Event(name, name, std::to_string(GameManager::Instance().CurrentLevel));
}

void Tallo_GameController::playFx(const std::shared_ptr<const engine::AudioClip>& clip) const {
  if (!FX_AudioSource || !clip) return;
  if (auto* source = FX_AudioSource->getComponent<engine::AudioSource>()) source->playOneShot(clip);
}

// ---- buttons ----

void Tallo_GameController::PauseGame() {
  Time::setTimeScale(0.f);
  engine::AudioListener::setPause(true);
  showMediumRectangle();
}

void Tallo_GameController::ResumeGame() {
  Time::setTimeScale(1.f);
  engine::AudioListener::setPause(false);
  hideMediumRectangle();
}

// The session's CurrentLevel is left unchanged, so the reloaded scene starts the same level.
void Tallo_GameController::RetryLevel() {
  logLevelEvent("gameplay_to_replay_level");
  setActive(Game_Elements.LoadingScreen, true);
  world().scenes().loadScene(world().scenes().activeSceneName());
  hideMediumRectangle();
}

void Tallo_GameController::NextLevel() {
  if (currentLevel == PlayableLevels) return;
  logLevelEvent("gameplay_to_next_level");
  // Raised before the load, because the new scene's start reads it to choose its level.
  GameManager::Instance().CurrentLevel += 1;
  setActive(Game_Elements.LoadingScreen, true);
  world().scenes().loadScene(std::string(sceneName(NextScene)));
  hideMediumRectangle();
}

void Tallo_GameController::MainMenu() {
  logLevelEvent("gameplay_to_main_menu");
  setActive(Game_Elements.LoadingScreen, true);
  world().scenes().loadScene(std::string(sceneName(PreviousScene)));
  hideMediumRectangle();
}

void Tallo_GameController::ResetPlayerPosition() {
  if (!PlayerInUse) return;
  if (auto* car = PlayerInUse->getComponent<engine::CarController>()) car->resetUpright();
}

void Tallo_GameController::ResetPlayerCamera() {
  if (!VEHCamera) return;
  if (auto* camera = VEHCamera->getComponent<engine::ChaseCamera>()) camera->nextMode();
}
