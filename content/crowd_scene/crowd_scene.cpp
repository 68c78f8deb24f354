#include "content/crowd_scene/crowd_scene.h"

#include <optional>
#include <string>
#include <string_view>

#include "content/city/city_builder.h"
#include "content/crowd_scene/character_templates.h"
#include "crowd/population/population_manager.h"
#include "platform/animation/animation_clips.h"
#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh.h"

namespace content {
namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vec3;
using Kind = Crowd::Profession::ProfessionType;

// The same figures as the population file, which replaces them at start-up.
constexpr int kFoundingCitizens = 400;
constexpr int kSpawnRadius = 8;  // metres around an anchor

// A marker: a small cylinder the population component hides at start.
GameObject* marker(engine::World& world, engine::Transform& parent, const std::string& name, const Vec3& at,
                   const engine::Color& color) {
  GameObject* g = world.createObject(name);
  g->transform().setParent(&parent, false);
  g->transform().setLocalPosition(at);
  auto* r = g->addComponent<engine::MeshRenderer>();
  r->shape = engine::PrimitiveShape::Cylinder;
  r->size = Vec3(0.6f, 0.1f, 0.6f);
  r->color = color;
  return g;
}

// The last loaded clip of that name, as the population file's producers pick theirs.
std::optional<engine::AnimationClip> clipNamed(std::string_view name) {
  return engine::lastClipNamed(engine::AnimationClips::loaded(), name);
}

// Each stall gets the kind of producer the population file does not put
// there (the file: a stallholder at even places, a porter at odd ones), so
// every stall ends with one of each.
Crowd::Worker workerAt(int index, const Ref<GameObject>& base, const Ref<GameObject>& delivery,
                       const CharacterTemplates& templates) {
  Crowd::Worker w;
  w.count = 1;
  w.baseAnchor = base;
  w.animationProduction = clipNamed("Producao");
  if (index % 2 == 0) {
    w.type = Kind::Two_States;
    w.actor = templates.producers[2];  // porter
    w.deliveryLocation = delivery;
    w.freedomDelivery = 2.f;
    // The return offset is drawn in the vertical plane: any radius would lift a porter off the ground.
    w.radiusAttraction = 0.f;
    w.animationTransaction = clipNamed("Transacao");
  } else {
    w.type = Kind::One_State;
    w.actor = templates.producers[1];  // stallholder
    w.deliveryLocation = base;         // a one-state producer produces again only near its base
    w.radiusAttraction = 2.f;
  }
  return w;
}

GameObject* group(engine::World& world, GameObject& parent, const char* name) {
  GameObject* g = world.createObject(name);
  g->transform().setParent(&parent.transform(), false);
  return g;
}

}  // namespace

Crowd::PopulationManager* buildCrowdScene(engine::World& world, const CityLayout& layout) {
  engine::Layers::define("Gajos");
  buildCity(world, layout);
  // The population component looks for the walkable mesh on its creation.
  engine::NavMesh::build();

  const CharacterTemplates templates = registerCharacterTemplates(world);
  engine::AnimationClips::loadLibrary("Hivara/Animations/Producers");
  GameObject* holder = world.createObject("Population");
  // Inactive while configured: its creation step must see the whole configuration.
  holder->setActive(false);
  GameObject* anchorGroup = group(world, *holder, "Anchors");
  GameObject* keyGroup = group(world, *holder, "KeyPointsWorkers");

  Crowd::PopulationConfig config;
  config.quantity = kFoundingCitizens;
  config.influenceRadius = kSpawnRadius;
  config.templatesCitizens = templates.adults;
  config.templatesChildren = templates.children;
  Crowd::PopulationConfig::ObjectList anchors, keys;
  for (std::size_t j = 0; j < layout.anchors.size(); ++j)
    anchors.emplace_back(marker(world, anchorGroup->transform(), "Anchor" + std::to_string(j),
                                layout.anchors[j], engine::Color::cyan()));
  Crowd::workersDatabase workers;
  for (std::size_t j = 0; j < layout.marketPlaces.size(); ++j) {
    const MarketPlace& m = layout.marketPlaces[j];
    const Ref<GameObject> base = marker(world, keyGroup->transform(), "KeyBase" + std::to_string(j),
                                        m.position, engine::Color::yellow());
    const Ref<GameObject> delivery = marker(world, keyGroup->transform(), "KeyDelivery" + std::to_string(j),
                                            m.delivery, engine::Color::magenta());
    keys.push_back(base);
    keys.push_back(delivery);
    workers.list.push_back(workerAt(static_cast<int>(j), base, delivery, templates));
  }
  config.anchors = std::move(anchors);
  config.KeyPointsWorkers = std::move(keys);
  config.workersDB = std::move(workers);

  auto* manager = holder->addComponent<Crowd::PopulationManager>(std::move(config));
  holder->setActive(true);
  return manager;
}

engine::SceneEntry crowdSceneEntry(const std::string& sceneName) {
  return engine::SceneEntry{sceneName, [](engine::World& world) {
                              if (const auto layout = loadDefaultCityLayout())
                                buildCrowdScene(world, *layout);
                            }};
}

std::vector<engine::SceneEntry> crowdToolScenes() { return {crowdSceneEntry(), citySceneEntry()}; }

}  // namespace content
