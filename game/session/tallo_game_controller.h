#pragma once
// Runs one gameplay scene: keeps the level chosen in the session and drops
// the others, places the chosen vehicle, shows the level's objectives one
// after another, runs the countdown of a timed level, and decides between the
// next objective, a win (rewards, fare bill) and a loss whenever a mission
// script reports through the session. Both endings go through one timed
// end-of-level routine that shows the result panel and freezes the game.
//
// Its scene object carries the tag "GameController", which is how the
// session finds it. Configure it on an inactive object and activate it: its
// creation step reads the configuration.
#include <cstdint>
#include <string>
#include <vector>

#include "game/services/handler_bindings.h"
#include "game/session/level_controller_events.h"
#include "game/session/level_records.h"
#include "game/session/scenes.h"
#include "platform/core/component.h"

class Tallo_GameController : public engine::Component, public LevelControllerEvents {
 public:
  // ---- configuration ----
  Scenes PreviousScene = Scenes::MainMenu;  // loaded by MainMenu
  Scenes NextScene = Scenes::GamePlay;      // loaded by NextLevel
  std::vector<Player_Attributes> Players;   // the session's CurrentPlayer indexes it
  engine::Ref<engine::GameObject> VEHCamera;
  Game_Dialogues Game_Elements;
  engine::Ref<engine::GameObject> Map;  // mini-map, hidden when a result panel opens
  SFX_Objects SFX_Elements;
  std::int32_t PlayableLevels = 6;  // number of the last level
  std::vector<Level_Data> Levels;   // level n is element n - 1
  bool ReasonBased = false;         // a loss shows its reason
  std::vector<GameOver> States;     // failure reasons by the loss's reason index
  float GameWinDelay = 0.f;         // s before the result panel after a win
  float GameLooseDelay = 0.f;       // s before the result panel after a loss
  engine::Ref<engine::GameObject> Timer, InstructionBar, Environment, MapCam, Directions;
  // The fare bill.
  engine::Ref<engine::ui::Text> LevelText, TimeText, DistanceText, TotalBill;
  engine::Ref<engine::GameObject> BillCaluclationPanel;  // with an animator ("BillOpen")
  // The driving-control settings panel and the on-screen controls it switches.
  engine::Ref<engine::GameObject> SettingPanel, Tick, Tick2;
  engine::Ref<engine::ui::OnScreenDrivingControls> Mobile_btnObj;

  // ---- run-time state ----
  std::int32_t currentLevel = 0;
  std::int32_t currentPlayer = 0;
  std::int32_t FinishCount = 0;  // objectives whose instruction has been shown
  bool isTimerEnabled = false;
  bool TimerPaused = false;
  engine::Ref<engine::GameObject> PlayerMain;          // the active vehicle
  engine::Ref<engine::GameObject> PlayerInUse;         // the vehicle ResetPlayerPosition resets
  engine::Ref<engine::GameObject> FX_AudioSource;      // sound effects
  engine::Ref<engine::GameObject> AudioSource_Parent;  // "SFXController"
  float LevelTime = 0.f;                               // s left
  float TimeUsed = 0.f;                                // s spent
  std::int32_t minutes = 0, seconds = 0;
  std::string time;         // last countdown text
  std::int32_t reward = 0;  // amount of the last reward entry paid: the fare

  // ---- engine calls ----
  // Also binds the buttons' handlers, "Tallo_GameController.PauseGame" and
  // the rest, in the world's handler registry; destruction unbinds them.
  void awake() override;
  void start() override;
  void onDestroy() override;

  // ---- from the session ----
  void OnLevelCheck(int reasonIndex) override;
  void SwitchPlayer(int PlayerIndex, bool isActive) override;
  void SetTimerPaused(bool paused) override { TimerPaused = paused; }

  // ---- buttons ----
  void PauseGame();
  void ResumeGame();
  void RetryLevel();
  void NextLevel();
  void MainMenu();
  void ResetPlayerPosition();
  void ResetPlayerCamera();
  void DeactivatePlayer(int PlayerIndex, bool isActive);
  void OKBill();
  // Driving-control settings.
  void Setting();
  void CloseSetting();
  void Steering();
  void Buttons();
  void Tilt();
  void Auto();
  void Manual();
  void ChangeControl();

  // ---- steps ----
  void InitializeGame();
  void InitializeLevel();
  void InitializeAudio(engine::GameObject* obj, const std::string& name);
  void SpawnPlayers();
  void SetPlayerPosition(engine::GameObject* Player, engine::GameObject* Position);
  void SwitchControls();
  void ActivatePlayer(int PlayerIndex);
  void ActivateLevel();
  void ActivateFinishPoint();
  void ShowInstruction();
  engine::Routine OnLevelStatus();
  // Timer, rewards and the bill.
  void GameTimer();
  void GiveRewards();
  void CalculateRewardAmount(int index);
  void ShowBill();
  void BillCaluclation();
  void CloseBill();
  void HideBill();
  void CompleteNow();
  void StopVoice();
  void DisableAudio();
  void SetGameOverReason(int reasonIndex);
  void UpdateLevel();

  // The record of the level being played; none in free mode or when the
  // session's level has no record (then the scene runs without a level).
  const Level_Data* level() const;
  // The end-of-level routine has been started (it runs once per scene).
  bool levelEnded() const { return ended_; }

 private:
  // How a level ended, once decided: later reports change nothing, so a
  // loss after the win (or a late objective after a loss) can neither pay
  // twice nor take an unlocked level back.
  enum class Outcome : std::uint8_t { Open, Won, Lost };

  void startLevelStatus();
  void logLevelEvent(const std::string& name) const;
  void playFx(const std::shared_ptr<const engine::AudioClip>& clip) const;
  void showControls(const Player_Attributes& player, bool show) const;
  void setTick(engine::GameObject* tick, float x) const;
  void setControllerMode(int mode);
  void setControlsLayout(bool manual);

  HandlerBindings handlers_;
  Outcome outcome_ = Outcome::Open;
  bool ended_ = false;
  bool billConfirmed_ = false;
};
