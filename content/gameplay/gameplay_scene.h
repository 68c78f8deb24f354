#pragma once
// The gameplay scene: flat walkable ground, the chosen cars with their
// parking markers, the chase camera, the sound holders, the level interface
// and one scene object per level of a levels file (spawn point, bays as
// finish points, passenger, drop-off point, items), all wired into the
// level controller on the object tagged "GameController".
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/levels/level_file.h"
#include "platform/scenes/scene_manager.h"
#include "platform/vehicle/car_definition.h"

class Tallo_GameController;

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace content {

inline constexpr const char* kGameplaySceneName = "GamePlay";

struct GameplayContent {
  // Builds the world the levels stand in (under `environment`, or beside it);
  // when unset the scene gets flat walkable ground.
  std::function<void(engine::World&, engine::GameObject& environment)> environment;
  LevelFile levels;
  std::vector<engine::CarDefinition> cars;  // the session's CurrentPlayer indexes them
  // The panels, texts and buttons (format: platform/ui/layout_loader.h).
  std::filesystem::path interfaceLayout =
      std::filesystem::path(TAXI_CONTENT_DIR) / "gameplay" / "level_interface.json";
};

// Builds the scene into `world`; its controller starts on the next frame.
Tallo_GameController& buildGameplayScene(engine::World& world, const GameplayContent& content);

// Reads a levels file and car definitions; on a fault the error names the file
// and nothing is returned.
std::optional<GameplayContent> loadGameplayContent(const std::filesystem::path& levelFile,
                                                   const std::vector<std::filesystem::path>& carFiles,
                                                   std::string& error);

// A scene named "GamePlay" that reads its content when it is built; content
// that cannot be read leaves a scene without levels, which the controller
// reports and runs as a free drive.
engine::SceneEntry gameplaySceneEntry(std::filesystem::path levelFile,
                                      std::vector<std::filesystem::path> carFiles);

}  // namespace content
