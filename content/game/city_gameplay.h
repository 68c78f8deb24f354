#pragma once
// The gameplay scene in the living city: the shipped city with its crowd as
// the world the levels stand in (about 300 citizens on the pavements, the
// population file's producers at the market places), the cars and levels on
// top, and the driving aids of the HUD.
#include <filesystem>
#include <memory>
#include <vector>

#include "content/city/city_layout.h"
#include "platform/core/component.h"
#include "platform/scenes/scene_manager.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace content {

class PopulationOverride;

inline constexpr int kCityCitizens = 300;

// The city with its crowd; the population file is served with `citizens` as
// its founding quantity (its producers unchanged). A population file that
// cannot be rewritten leaves the shipped one, with the reason in the log.
void buildCityEnvironment(engine::World& world, engine::GameObject& environment, const CityLayout& layout,
                          int citizens = kCityCitizens);

// "GamePlay" in the city. A city layout that cannot be read leaves the flat
// ground of the plain gameplay scene (reported in the log), so the levels
// still play.
engine::SceneEntry cityGameplaySceneEntry(std::filesystem::path levelFile,
                                          std::vector<std::filesystem::path> carFiles,
                                          int citizens = kCityCitizens);

// Holds the rewritten population file until the crowd's start-up has read
// it, then gives the resource root back (also when the scene goes first).
class CityPopulationFile : public engine::Component {
 public:
  std::unique_ptr<PopulationOverride> file;
  CityPopulationFile();
  ~CityPopulationFile() override;
  void update() override;
};

}  // namespace content
