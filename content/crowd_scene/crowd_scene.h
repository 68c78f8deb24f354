#pragma once
// The city with its crowd: the city's pieces, then the object carrying the
// population component, configured from the city's layout: its anchors,
// the characters' templates, and a producer at every market place.
#include <string>
#include <vector>

#include "content/city/city_layout.h"
#include "platform/scenes/scene_manager.h"

namespace engine {
class World;
}

namespace Crowd {
class PopulationManager;
}

namespace content {

inline constexpr const char* kCrowdSceneName = "CrowdCity";

// Builds the city and its walkable mesh, then adds the population component;
// its creation step runs at once, its start-up on the first frame.
Crowd::PopulationManager* buildCrowdScene(engine::World& world, const CityLayout& layout);

// A scene that reads the default layout file and builds the city with its crowd.
engine::SceneEntry crowdSceneEntry(const std::string& sceneName = kCrowdSceneName);

// The scenes the crowd's tools load by name.
std::vector<engine::SceneEntry> crowdToolScenes();

}  // namespace content
