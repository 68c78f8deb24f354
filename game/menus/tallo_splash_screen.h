#pragma once
// The first screen of the shell: loads the stored progress and, after a
// wait, moves on.
#include "game/session/scenes.h"
#include "platform/core/component.h"

class Tallo_SplashScreen : public engine::Component {
 public:
  Scenes NextScene = Scenes::MainMenu;
  float WaitTime = 2.f;  // seconds of game time

  void start() override;

 private:
  engine::Routine StartGame();
};
