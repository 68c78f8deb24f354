/*
 * Runs the save load behind a session flag, which goes up last, after the load call has returned.
 */
#include "game/menus/progress.h"

#include <memory>

#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "game/session/game_manager.h"

void InitializeGame() {
  GameManager& session = GameManager::Instance();
  if (session.Initialized) return;
  SaveData::Instance = std::make_shared<SaveData>();
  Tallo_SaveLoad::LoadProgress();
  session.Initialized = true;
}
