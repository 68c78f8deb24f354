#pragma once
// The screens of the game shell as scene builders, each building one whole
// scene into the world (see README.md for the build list they expect).
#include <vector>

#include "platform/scenes/scene_manager.h"

namespace engine {
class World;
class GameObject;
class Transform;
}  // namespace engine

namespace content {

// Scene names: the consent scene first, then one per Scenes member.
inline constexpr const char* kConsentSceneName = "Consent";

void buildConsentScene(engine::World& world);
void buildSplashScreen(engine::World& world);
void buildMainMenu(engine::World& world);
void buildPlayerSelection(engine::World& world);
void buildLevelSelection(engine::World& world);

// Panels, under `parent` (none: at the scene's root).
engine::GameObject* buildStorePanel(engine::World& world, engine::Transform* parent);
engine::GameObject* buildRateUsPanel(engine::World& world, engine::Transform* parent);

// The objects that live across scene loads: the advertising wrapper and the
// popup controller (popups and loading bar). Made once; later calls find them.
void ensureShellServices(engine::World& world);

// Consent, SplashScreen, MainMenu, LevelSelection, PlayerSelection in that
// order: the consent scene hands over to build index 1, the splash screen.
std::vector<engine::SceneEntry> menuScenes();

}  // namespace content
