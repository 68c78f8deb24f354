#pragma once
// Entry points for buttons and test scenes that only forward to the session.
#include "platform/core/component.h"

class TalloDemo : public engine::Component {
 public:
  void TaskComplete();
  void GameLoose(int index);
  void PauseTimer();
  void ResumeTimer();
  // Always makes the vehicle the active one.
  void SwitchPlayer(int index);
};
