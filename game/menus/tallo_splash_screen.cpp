/*
 * Lets game time run first, because the wait before NextScene is counted in game time and would
 * not end while time stood still.
 */
#include "game/menus/tallo_splash_screen.h"

#include <string>

#include "game/menus/progress.h"
#include "game/menus/screen_start.h"
#include "platform/core/world.h"

void Tallo_SplashScreen::start() {
  resumeGameTime();
  InitializeGame();
  startRoutine(StartGame());
}

engine::Routine Tallo_SplashScreen::StartGame() {
  co_await engine::WaitSeconds{WaitTime};
  world().scenes().loadScene(std::string(sceneName(NextScene)));
}
