#pragma once
// A small scene for crowd tests: flat walkable ground with one building block
// as an obstacle, the navigation mesh built from them, a few anchors, adult
// and child templates (each with a "Head" child and an animator), and a
// resource folder of its own holding the characters' animator controllers.
// Header-only so benchmarks can build the same scene.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crowd/mind/markov_template.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/global.h"
#include "crowd/population/population_manager.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/core/world.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/loop/runner.h"
#include "platform/loop/time.h"
#include "platform/nav/nav_mesh.h"
#include "platform/nav/nav_mesh_geometry.h"
#include "platform/physics/terrain.h"
#include "platform/random/random.h"
#include "platform/resources/resources.h"

namespace crowd_test {

namespace fs = std::filesystem;

struct SceneOptions {
  float halfSize = 25.f;  // the ground is [-halfSize, halfSize] in x and z, at y = 0
  bool building = true;   // a 6 x 6 block at (8, 0, 8)
  bool navMesh = true;    // build the mesh from the ground and the block
  bool terrain = true;    // a flat terrain at y = 0 under the ground
  std::vector<engine::Vec3> anchorPositions{{-12.f, 0.f, -12.f}, {12.f, 0.f, -12.f}, {-12.f, 0.f, 12.f}};
};

// The animator controllers the characters load by path, copied from the
// content folder so a test never reads the shipped population file.
class ResourceFolder {
 public:
  ResourceFolder() {
    std::string pattern = (fs::temp_directory_path() / "crowd-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    const fs::path from = fs::path(TAXI_CONTENT_DIR) / "Resources" / "Hivara" / "Animators";
    const fs::path to = root_ / "Hivara" / "Animators";
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const char* name : {"LocomotionController.json", "Mercadeiro.json"})
      fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
    engine::Resources::setRoot(root_);
    engine::AnimatorController::clearCache();
  }
  ~ResourceFolder() {
    engine::AnimatorController::clearCache();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  ResourceFolder(const ResourceFolder&) = delete;
  ResourceFolder& operator=(const ResourceFolder&) = delete;
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

class CrowdScene {
 public:
  explicit CrowdScene(const SceneOptions& options = {}, std::uint64_t seed = 1) : options_(options) {
    engine::Random::seed(seed);
    engine::Layers::define("Gajos");
    ground = world.createObject("Ground");
    auto* groundShape = ground->addComponent<engine::NavMeshGeometry>();
    groundShape->setBox({0.f, -0.1f, 0.f}, {2.f * options.halfSize, 0.2f, 2.f * options.halfSize});
    auto* groundLook = ground->addComponent<engine::MeshRenderer>();
    groundLook->shape = engine::PrimitiveShape::Plane;
    groundLook->size = {2.f * options.halfSize, 1.f, 2.f * options.halfSize};
    if (options.terrain) {
      engine::GameObject* t = world.createObject("Terrain");
      t->transform().setPosition({-options.halfSize, 0.f, -options.halfSize});
      t->setActive(false);  // its collider is made from the data on activation
      t->addComponent<engine::Terrain>()->terrainData =
          std::make_shared<engine::TerrainData>(2, engine::Vec2{2.f * options.halfSize, 2.f * options.halfSize});
      t->setActive(true);
    }
    if (options.building) {
      building = world.createObject("Building");
      building->transform().setPosition({8.f, 0.f, 8.f});
      auto* block = building->addComponent<engine::NavMeshGeometry>();
      block->kind = engine::NavGeometryKind::Obstacle;
      block->setBox({0.f, 3.f, 0.f}, {6.f, 6.f, 6.f});
    }
    for (std::size_t k = 0; k < options.anchorPositions.size(); ++k) {
      engine::GameObject* a = world.createObject("Anchor" + std::to_string(k));
      a->transform().setPosition(options.anchorPositions[k]);
      a->addComponent<engine::MeshRenderer>()->shape = engine::PrimitiveShape::Cylinder;
      anchors.emplace_back(a);
    }
    adultTemplate = makeCharacterTemplate("Citizen");
    childTemplate = makeCharacterTemplate("Child");
    if (options.navMesh) engine::NavMesh::build();
  }

  CrowdScene(const CrowdScene&) = delete;
  CrowdScene& operator=(const CrowdScene&) = delete;

  void runFrames(std::int64_t frames) { runner.runFrames(frames); }
  void runSeconds(double seconds) { runner.runSeconds(seconds); }
  double now() const { return engine::Time::time(); }

  // Puts this scene's anchors and templates into the factory's statics, as a
  // population component would.
  void configureFactory(int quantity, float radius = 5.f, bool withChildren = true) const {
    CitizenFactory::quantity_Production = quantity;
    CitizenFactory::anchorRadius_Production = radius;
    CitizenFactory::anchors_Production = anchors;
    CitizenFactory::listaTemplates_Adults_Production = {adultTemplate};
    CitizenFactory::listaTemplates_Children_Production.clear();
    if (withChildren) CitizenFactory::listaTemplates_Children_Production = {childTemplate};
  }

  // The configuration a population component of this scene would carry.
  Crowd::PopulationConfig populationConfig(int quantity, int radius = 5) const {
    Crowd::PopulationConfig c;
    c.quantity = quantity;
    c.influenceRadius = radius;
    c.anchors = anchors;
    c.templatesCitizens = Crowd::PopulationConfig::ObjectList{adultTemplate};
    c.templatesChildren = Crowd::PopulationConfig::ObjectList{childTemplate};
    return c;
  }

  // The behaviour graph every citizen copies; built once per process.
  static void ensureBehaviourTemplate() {
    if (Crowd::MarkovTemplate::stateList.empty()) Crowd::MarkovTemplate().init();
  }

  // One citizen made the factory's way, without the founding routine.
  Crowd::GajoCitizen* spawnCitizen(const engine::Vec3& at, Crowd::SharedGenes parent = nullptr) {
    ensureBehaviourTemplate();
    engine::GameObject* g = world.instantiate(*adultTemplate, at, engine::identityRotation());
    auto* c = g->addComponent<Crowd::GajoCitizen>();
    c->init(CitizenFactory::qtGajosSinceBeginning++, std::move(parent));
    CitizenFactory::listaGajos.emplace_back(c);
    return c;
  }

  // A character template: capsule look, animator, and a "Head" child.
  engine::GameObject* makeCharacterTemplate(const std::string& name) {
    engine::GameObject* t = world.createTemplate(name);
    t->addComponent<engine::MeshRenderer>()->shape = engine::PrimitiveShape::Capsule;
    t->addComponent<engine::Animator>();
    engine::GameObject* head = world.createTemplate("Head");
    head->transform().setParent(&t->transform(), false);
    head->transform().setLocalPosition({0.f, 1.7f, 0.f});
    return t;
  }

  ResourceFolder resources;  // first: the templates' animators load from it
  engine::World world;
  engine::HeadlessRunner runner{world};
  engine::GameObject* ground = nullptr;
  engine::GameObject* building = nullptr;
  std::vector<engine::Ref<engine::GameObject>> anchors;
  engine::GameObject* adultTemplate = nullptr;
  engine::GameObject* childTemplate = nullptr;

 private:
  using CitizenFactory = Crowd::CitizenFactory;

  SceneOptions options_;
};

}  // namespace crowd_test
