#include "content/game/game_scenes.h"

#include <algorithm>

#include "content/game/city_gameplay.h"
#include "content/game/tutorial_scene.h"
#include "content/gameplay/gameplay_scene.h"
#include "content/levels/level_file.h"
#include "content/menus/menu_scenes.h"
#include "platform/log/log.h"
#include "platform/vehicle/car_definition.h"

namespace content {

GameFiles defaultGameFiles() {
  GameFiles f;
  f.levels = defaultLevelFilePath();
  const std::filesystem::path dir = std::filesystem::path(TAXI_CONTENT_DIR) / "vehicles";
  std::string error;
  const auto names = engine::loadCarCatalogue((dir / "cars.json").string(), &error);
  if (!names) {
    engine::Debug::error(error);
    return f;
  }
  for (const std::string& n : *names) f.cars.push_back(dir / n);
  return f;
}

std::vector<engine::SceneEntry> gameScenes(const GameFiles& files) {
  std::vector<engine::SceneEntry> scenes = menuScenes();
  // The menus come as Consent, SplashScreen, MainMenu, LevelSelection, PlayerSelection;
  // the build lists vehicle selection before level selection, as a player meets them.
  auto at = [&](const char* name) {
    return std::find_if(scenes.begin(), scenes.end(),
                        [&](const engine::SceneEntry& e) { return e.name == name; });
  };
  const auto level = at("LevelSelection"), player = at("PlayerSelection");
  if (level != scenes.end() && player != scenes.end() && level < player) std::iter_swap(level, player);
  scenes.push_back(cityGameplaySceneEntry(files.levels, files.cars));
  // Last, after the gameplay scene: no screen leads there; a direct start does.
  if (!files.cars.empty()) scenes.push_back(tutorialSceneEntry(files.cars.front()));
  return scenes;
}

}  // namespace content
