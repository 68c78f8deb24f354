#pragma once
// The tutorial scene: the city with the first car, the screen black while
// the scene opens, then the car is the player's to try out freely. Its menu
// button goes back to the first scene of the build.
#include <filesystem>

#include "platform/scenes/scene_manager.h"

namespace content {

inline constexpr const char* kTutorialSceneName = "Tutorial";

engine::SceneEntry tutorialSceneEntry(std::filesystem::path carFile);

}  // namespace content
