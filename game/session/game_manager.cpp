/*
 * Keeps the session's state and passes events to whichever level controller the current scene has.
 * The controller is looked up on each call and no pointer to it is kept, so a scene change can't
 * leave a stale one.
 */
#include "game/session/game_manager.h"

#include "game/session/level_controller_events.h"
#include "platform/core/world.h"
#include "platform/log/log.h"

GameManager& GameManager::Instance() {
  static GameManager instance;
  return instance;
}

LevelControllerEvents* GameManager::levelController() {
  if (!engine::World::hasCurrent()) return nullptr;
  engine::GameObject* controller = engine::World::current().findWithTag("GameController");
  return controller ? controller->getComponent<LevelControllerEvents>() : nullptr;
}

void GameManager::TaskComplete() {
  // The count stops at 0, but the controller is told of the report either way.
  if (Objectives >= 1) --Objectives;
  if (LevelControllerEvents* controller = levelController()) controller->OnLevelCheck(0);
}

void GameManager::GameLoose(int reasonIndex) {
  if (GameStatus == LooseStatus) {
    engine::Debug::warning("Game loose being called multiple times !");
    return;
  }
  // Set before the controller is called, so a second loss reported from inside OnLevelCheck is
  // turned away by the check above.
  GameStatus = LooseStatus;
  if (LevelControllerEvents* controller = levelController()) controller->OnLevelCheck(reasonIndex);
}

void GameManager::PauseTimer() {
  if (LevelControllerEvents* controller = levelController()) controller->SetTimerPaused(true);
}

void GameManager::ResumeTimer() {
  if (LevelControllerEvents* controller = levelController()) controller->SetTimerPaused(false);
}

void GameManager::SwitchPlayer(int index, bool active) {
  if (LevelControllerEvents* controller = levelController()) controller->SwitchPlayer(index, active);
}
