#pragma once
// The game's build: every scene in the order the shell expects. The consent
// scene is build index 0 and hands over to index 1, the splash screen; the
// others are loaded by the names of the Scenes members.
#include <filesystem>
#include <vector>

#include "platform/scenes/scene_manager.h"

namespace content {

// content/levels/levels.xml and the car catalogue's files.
struct GameFiles {
  std::filesystem::path levels;
  std::vector<std::filesystem::path> cars;
};
// The shipped files; a catalogue that cannot be read leaves no cars (the
// gameplay scene then reports it and runs without a vehicle).
GameFiles defaultGameFiles();

// Consent, SplashScreen, MainMenu, PlayerSelection, LevelSelection, GamePlay.
std::vector<engine::SceneEntry> gameScenes(const GameFiles& files);

}  // namespace content
