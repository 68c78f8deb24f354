/*
 * Carries the scene's settings into the factory's statics and starts the crowd once they are in
 * place. The manager copies at creation, on its first frame and after each edit. FactoryWorld then
 * creates the factory, loads the population file over those values and begins. Since the file must
 * have the last word, whichever of the two components has its first frame second is the one that
 * triggers startUp.
 */
#include "crowd/population/population_manager.h"

#include "crowd/population/citizen_factory.h"
#include "crowd/population/global.h"
#include "crowd/population/xml_loader.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/log/log.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/terrain.h"

namespace Crowd {

void PopulationManager::awake() {
  gameObject().setName("Hivara");
  // Adding it runs its creation step at once.
  if (!gameObject().getComponent<FactoryWorld>()) gameObject().addComponent<FactoryWorld>();
  // Only a message: start-up goes on without a navmesh.
  if (engine::NavMesh::getSettingsCount() == 0)
    engine::Debug::log(
        "Looks like you forgot to create a navmesh before running, so that characters can have a walkable "
        "area. "
        "Check the window>Navigation, please :-)!");
  if (anchors) snapToTerrain(*anchors);
  if (KeyPointsWorkers) snapToTerrain(*KeyPointsWorkers);
  // Both globals must be set before the copy below, which takes the anchor height from
  // global_heightAnchors and not from the field.
  global_influenceRadius = influenceRadius;
  global_heightAnchors = heightAnchors;
  copyDataFromInspectorToCitizenFactory();
}

void PopulationManager::start() {
  // Markers are always hidden while the game runs.
  if (!engine::Application::isEditor() || !visualizeAnchors) {
    if (anchors)
      hideMarkers(*anchors,
                  "Size is greater than number of Anchors- Press the Add Key button instead. Alternatively, "
                  "readjust the size number?");
    if (KeyPointsWorkers)
      hideMarkers(
          *KeyPointsWorkers,
          "Size is greater than number of Key workers - Press the Add Key button instead. Alternatively, "
          "readjust the size number?");
  }
  copyDataFromInspectorToCitizenFactory();
  // True only if FactoryWorld's first frame came earlier and was put off. Otherwise its own start
  // finds the manager started and calls startUp itself, so the two paths don't both run it.
  if (FactoryWorld* fw = gameObject().getComponent<FactoryWorld>(); fw && fw->waitingForManager_)
    fw->startUp();
}

void PopulationManager::onValidate() { copyDataFromInspectorToCitizenFactory(); }

void PopulationManager::snapToTerrain(const ObjectList& markers) {
  const engine::Terrain* terrain = engine::Terrain::activeTerrain();
  if (!terrain) return;  // nothing to sample: the markers stay where they were placed
  for (const auto& m : markers) {
    engine::GameObject* g = m.get();
    if (!g) continue;
    engine::Vec3 p = g->transform().position();
    const float h = terrain->sampleHeight(p);
    // Only the height changes, and a marker already at ground level is not written to.
    if (h != p.y) g->transform().setPosition({p.x, h, p.z});
  }
}

void PopulationManager::hideMarkers(const ObjectList& markers, const char* missingError) {
  for (const auto& m : markers) {
    engine::GameObject* g = m.get();
    if (!g) {
      // Logged once for each missing entry, and the remaining markers are still hidden.
      engine::Debug::error(missingError);
      continue;
    }
    if (auto* r = g->getComponent<engine::MeshRenderer>()) r->setEnabled(false);
  }
}

void PopulationManager::copyDataFromInspectorToCitizenFactory() {
  CitizenFactory::quantity_Production = quantity;
  CitizenFactory::anchorRadius_Production = static_cast<float>(influenceRadius);
  CitizenFactory::anchorHeight_Production = static_cast<float>(global_heightAnchors);
  // Anchors are emptied even when the scene has no list, whereas absent template lists leave the
  // factory's own untouched.
  CitizenFactory::anchors_Production.clear();
  if (anchors) CitizenFactory::anchors_Production = *anchors;  // missing entries included
  if (templatesCitizens) CitizenFactory::listaTemplates_Adults_Production = *templatesCitizens;
  if (templatesChildren) CitizenFactory::listaTemplates_Children_Production = *templatesChildren;
  if (workersDB) {
    auto& defs = CitizenFactory::listaDefinicaoWorkers;
    // Cleared first because this copy runs several times; otherwise every definition would be
    // appended again on each run.
    defs.clear();
    for (const Worker& w : workersDB->list) defs.push_back(toFactoryDefinition(w));
  }
}

void FactoryWorld::awake() {
  engine::Application::setRunInBackground(true);
  Global::gameState = Global::GameStateType::GAME_INITIALIZING;
  gameObject().addComponent<Global>();
}

void FactoryWorld::start() {
  // In the editor nothing is started and waitingForManager_ stays false, so the manager's first
  // frame doesn't start the crowd either.
  if (engine::Application::isEditor()) return;
  // Added from the manager's creation step, this component can come first:
  // the manager's copy must not overwrite what the population file sets.
  if (const PopulationManager* pm = gameObject().getComponent<PopulationManager>(); pm && !pm->started()) {
    waitingForManager_ = true;
    return;
  }
  startUp();
}

void FactoryWorld::startUp() {
  waitingForManager_ = false;
  factory_ = gameObject().addComponent<CitizenFactory>();
  // Declared before the loader, which is given its address, so that it is destroyed after it.
  const EngineClips clips;
  XMLLoader loader(&clips);
  loader.LoadItems(*factory_);
  // Read after LoadItems, so a quantity set during loading is the one that counts, and before
  // begin.
  CitizenFactory::qtGajosBeginingPopulation = CitizenFactory::quantity_Production;
  factory_->begin();
}

}  // namespace Crowd
