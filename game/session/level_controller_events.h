#pragma once
// What the session hands on to the level controller of a gameplay scene. The
// controller component implements it; the session finds it on the scene
// object tagged "GameController", so the session never depends on the
// controller's own header.
class LevelControllerEvents {
 public:
  virtual ~LevelControllerEvents() = default;

  // Every objective report (reason 0) and every loss lands here.
  virtual void OnLevelCheck(int reasonIndex) = 0;
  virtual void SwitchPlayer(int PlayerIndex, bool isActive) = 0;
  // Writes the controller's TimerPaused: true holds the level countdown.
  virtual void SetTimerPaused(bool paused) = 0;

 protected:
  LevelControllerEvents() = default;
  LevelControllerEvents(const LevelControllerEvents&) = default;
  LevelControllerEvents& operator=(const LevelControllerEvents&) = default;
};
