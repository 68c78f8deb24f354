#include "content/game/city_gameplay.h"

#include <stdlib.h>
#include <unistd.h>

#include <pugixml.hpp>
#include <sstream>

#include "content/crowd_scene/crowd_scene.h"
#include "content/crowd_scene/population_override.h"
#include "content/game/hud.h"
#include "content/gameplay/gameplay_scene.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/population_manager.h"
#include "game/session/tallo_game_controller.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"
#include "platform/vehicle/chase_camera.h"

namespace content {
namespace {

namespace fs = std::filesystem;

// The shipped population file with another founding quantity, as text.
std::optional<std::string> populationWithQuantity(int citizens, std::string& error) {
  const std::optional<std::string> text = engine::Resources::loadText("Hivara/population");
  if (!text) {
    error = "the population file \"Hivara/population\" cannot be read";
    return std::nullopt;
  }
  pugi::xml_document doc;
  if (!doc.load_string(text->c_str(), pugi::parse_default | pugi::parse_declaration)) {
    error = "the population file \"Hivara/population\" is not XML";
    return std::nullopt;
  }
  pugi::xml_node actor = doc.child("populationDB").child("Population").child("ActorData");
  if (!actor) {
    error = "the population file \"Hivara/population\" has no <ActorData>";
    return std::nullopt;
  }
  pugi::xml_attribute quantity = actor.attribute("Quantos:");
  if (!quantity) quantity = actor.append_attribute("Quantos:");
  quantity.set_value(citizens);
  std::ostringstream out;
  doc.save(out, "  ");
  return out.str();
}

std::unique_ptr<PopulationOverride> serveQuantity(int citizens, std::string& error) {
  const std::optional<std::string> text = populationWithQuantity(citizens, error);
  if (!text) return nullptr;
  std::string pattern = (fs::temp_directory_path() / "taxi-population-XXXXXX.xml").string();
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    error = "cannot make a file for the population under " + fs::temp_directory_path().string();
    return nullptr;
  }
  const bool written = ::write(fd, text->data(), text->size()) == static_cast<ssize_t>(text->size());
  ::close(fd);
  auto served = std::make_unique<PopulationOverride>();
  const bool used = written && served->use(pattern, error);
  if (!written) error = "cannot write the population file " + pattern;
  std::error_code ec;
  fs::remove(pattern, ec);  // the override keeps its own copy
  return used ? std::move(served) : nullptr;
}

// The crowd's start-up has read the population file once its factory exists.
bool crowdStarted(engine::World& world) {
  engine::GameObject* hivara = world.find("Hivara");
  const Crowd::FactoryWorld* fw = hivara ? hivara->getComponent<Crowd::FactoryWorld>() : nullptr;
  return fw && fw->factory();
}

// The chase camera trails the car by its speed over its sharpness: at the
// default 6/s a car at 90 km/h has the camera 4 m further back and shrinks to
// half its size, just when the player needs to see the street ahead of it.
void followCloser(Tallo_GameController& controller) {
  constexpr float kFollowSharpness = 11.f;  // 1/s: 2.3 m of lag at 90 km/h
  if (engine::GameObject* camera = controller.VEHCamera.get())
    if (auto* chase = camera->getComponent<engine::ChaseCamera>()) chase->followSharpness = kFollowSharpness;
}

}  // namespace

CityPopulationFile::CityPopulationFile() = default;
CityPopulationFile::~CityPopulationFile() = default;

void CityPopulationFile::update() {
  if (file && crowdStarted(world())) file.reset();
}

void buildCityEnvironment(engine::World& world, engine::GameObject& environment, const CityLayout& layout,
                          int citizens) {
  std::string error;
  std::unique_ptr<PopulationOverride> served = serveQuantity(citizens, error);
  if (!served) engine::Debug::warning("The crowd keeps its shipped size: " + error);
  // Before the crowd: it must be there to hand the root back however the frame orders the calls.
  engine::GameObject* holder = world.createObject("CityPopulationFile");
  holder->transform().setParent(&environment.transform(), false);
  holder->addComponent<CityPopulationFile>()->file = std::move(served);
  buildCrowdScene(world, layout);
  if (engine::GameObject* city = world.find("City"))
    city->transform().setParent(&environment.transform(), true);
}

engine::SceneEntry cityGameplaySceneEntry(std::filesystem::path levelFile,
                                          std::vector<std::filesystem::path> carFiles, int citizens) {
  return {kGameplaySceneName,
          [levelFile = std::move(levelFile), carFiles = std::move(carFiles), citizens](engine::World& world) {
            std::string error;
            std::optional<GameplayContent> content = loadGameplayContent(levelFile, carFiles, error);
            if (!content) {
              engine::Debug::error(error);
              content.emplace();
            }
            if (std::optional<CityLayout> layout = loadDefaultCityLayout()) {
              content->environment = [layout = std::move(*layout), citizens](
                                         engine::World& w, engine::GameObject& environment) {
                buildCityEnvironment(w, environment, layout, citizens);
              };
            }
            Tallo_GameController& controller = buildGameplayScene(world, *content);
            followCloser(controller);
            buildHud(world, controller);
          }};
}

}  // namespace content
