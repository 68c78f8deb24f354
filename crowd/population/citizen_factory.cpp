/*
 * Fills the scene with citizens and producers and records them in static registries. start
 * prepares the shared behaviour graph; begin then launches a routine that spawns the founding
 * citizens one after another and places the producers within the same call. Citizens and producers
 * alike get their position from searchSpawnPoint, are cloned from a template object, and are
 * registered through a reference that can later turn empty. createGajo adds further citizens that
 * bring their own genome. The setters at the end fill the static configuration that all of this
 * reads, so it should be in place before begin.
 */
#include "crowd/population/citizen_factory.h"

#include <algorithm>
#include <string>

#include "crowd/body/gajo_follower.h"
#include "crowd/mind/markov_template.h"
#include "crowd/population/gajo.h"
#include "crowd/population/gajo_citizen.h"
#include "crowd/population/gajo_worker.h"
#include "crowd/population/global.h"
#include "crowd/population/neighbour_index.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/debug/debug_draw.h"
#include "platform/log/log.h"
#include "platform/math/color.h"
#include "platform/nav/nav_mesh.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

engine::World& currentWorld() { return engine::World::current(); }

// Uniform pick; the caller makes sure the list is not empty.
template <class T>
const T& pick(const std::vector<T>& list) {
  // This relies on the integer range leaving out its upper bound, since size() itself is no valid
  // index.
  return list[static_cast<std::size_t>(engine::Random::range(0, static_cast<int>(list.size())))];
}

}  // namespace

void CitizenFactory::start() {
  // Once per process: the graph is static, and building it again at a later
  // scene start would append a second set of transitions to every state.
  if (!MarkovTemplate::stateList.empty()) return;
  // The local object is needed only to run init; the states it builds stay in the static list.
  MarkovTemplate behaviourTemplate;
  behaviourTemplate.init();
}

// The routine waits before its first citizen, so the producers are already standing when the
// founders look for room.
void CitizenFactory::begin() {
  startRoutine(GenerateAdultPopulation());
  GenerateWorkingPopulation();
}

// The target is read again on every pass, so a quantity changed during spawning still takes
// effect. One citizen per 0.05 seconds means that 100 of them need at least 5 seconds. An index is
// used up even when its spawn fails.
engine::Routine CitizenFactory::GenerateAdultPopulation() {
  i = 0;
  while (i < quantity_Production) {
    co_await engine::WaitSeconds{0.05};
    criaGajo_Producao(i, anchorRadius_Production);
    Global::gameState = Global::GameStateType::GAME_READY_HAS_AT_LEAST_ONE_CHARACTER;
    ++i;
  }
}

void CitizenFactory::criaGajo_Producao(int index, float radius) {
  // Both lists are tested before pick is called, because pick needs at least one entry. An entry
  // can also refer to an object that is gone, hence the separate exists() tests after each pick.
  if (anchors_Production.empty()) {
    engine::Debug::error(
        "Please add at least one anchor to the scene, to define where characters should appear");
    return;
  }
  if (listaTemplates_Adults_Production.empty()) {
    engine::Debug::error("No adult citizen template to spawn from");
    return;
  }
  const engine::Ref<engine::GameObject>& anchor = pick(anchors_Production);
  if (!anchor.exists()) {
    engine::Debug::error("An anchor of the population is missing; no citizen spawned there");
    return;
  }
  const engine::Vec3 p = v3GetValidCoordinate(anchor->transform().position(), radius);
  const engine::Ref<engine::GameObject>& adult = pick(listaTemplates_Adults_Production);
  if (!adult.exists()) {
    engine::Debug::error("An adult citizen template is missing; no citizen spawned");
    return;
  }
  engine::World& world = currentWorld();
  engine::GameObject* clone = world.instantiate(*adult, p, engine::identityRotation());
  // Distinct names: characters are told apart by name.
  clone->setName(clone->name() + std::to_string(index));

  GajoCitizen* citizen = clone->addComponent<GajoCitizen>();
  // The id comes from a running counter and not from the list position. Founders are passed no
  // genome, unlike the citizens made by createGajo.
  const int id = qtGajosSinceBeginning++;
  citizen->init(id, nullptr);
  listaGajos.emplace_back(citizen);

  // Companions stand one unit along x from the citizen, without a search of their own.
  const engine::Vec3 beside = p + engine::Vec3{1.f, 0.f, 0.f};
  // About 2.5% of the founders get an adult companion. The return below means that such a citizen
  // gets no child as well; of the others, about 5% get one if there are child templates, which is
  // some 4.9% of all founders.
  if (engine::Random::range(0.f, 100.f) > 97.5f) {
    const engine::Ref<engine::GameObject>& companion = pick(listaTemplates_Adults_Production);
    if (companion.exists()) {
      engine::GameObject* f = world.instantiate(*companion, beside, engine::identityRotation());
      f->addComponent<GajoFollower>()->init(citizen, GajoFollower::WalkingMode::ADULT);
      f->setActive(true);
    } else {
      engine::Debug::error("Follower:Citizen template is null!");
    }
    return;
  }
  if (!listaTemplates_Children_Production.empty()) {
    const engine::Ref<engine::GameObject>& child = pick(listaTemplates_Children_Production);
    if (!child.exists()) {
      engine::Debug::error("Children template is null!");
    } else if (engine::Random::range(0.f, 100.f) > 95.f) {
      engine::GameObject* f = world.instantiate(*child, beside, engine::identityRotation());
      f->addComponent<GajoFollower>()->init(citizen, GajoFollower::WalkingMode::CHILD);
    }
  }
}

// Spawns one citizen around a random anchor with the genome it is given. It checks everything
// before cloning, so a failure leaves the registry and the id counter untouched. The search radius
// is fixed at 30 and ignores the configured anchor radius.
void CitizenFactory::createGajo(SharedGenes dna) {
  if (listaTemplates_Adults_Production.empty() || anchors_Production.empty()) {
    engine::Debug::error("No adult citizen template or anchor to spawn a replacement citizen from");
    return;
  }
  const engine::Ref<engine::GameObject>& adult = pick(listaTemplates_Adults_Production);
  const engine::Ref<engine::GameObject>& anchor = pick(anchors_Production);
  if (!adult.exists() || !anchor.exists()) {
    engine::Debug::error("An adult citizen template or an anchor is missing; no replacement citizen spawned");
    return;
  }
  const engine::Vec3 p = v3GetValidCoordinate(anchor->transform().position(), 30.f);
  engine::GameObject* clone = currentWorld().instantiate(*adult, p, engine::identityRotation());
  clone->setName(clone->name() + std::to_string(static_cast<int>(listaGajos.size()) - 1));
  GajoCitizen* citizen = clone->addComponent<GajoCitizen>();
  const int id = qtGajosSinceBeginning++;
  citizen->init(id, std::move(dna));
  listaGajos.emplace_back(citizen);
}

engine::Vec3 CitizenFactory::v3GetValidCoordinate(engine::Vec3 pos, float range) {
  return searchSpawnPoint(pos, range).value_or(pos);
}

// Draws random points in a ball around pos, moves each onto the navigation mesh and returns the
// first that is not crowded. A range below 5 is raised to 5, so even a range of 0 spreads
// characters out. Callers that must have a point use v3GetValidCoordinate, while the empty result
// lets GenerateWorkingPopulation remember a full base.
std::optional<engine::Vec3> CitizenFactory::searchSpawnPoint(engine::Vec3 pos, float range) {
  const float r = std::max(range, kMinSearchRadius);
  // Squared once, so the visitor can compare squared distances without taking roots.
  const float crowded2 = kCrowdedDistance * kCrowdedDistance;
  const bool draw = engine::DebugDraw::enabled();
  std::vector<const Gajo*> crowded;
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    const engine::Vec3 candidate = pos + r * engine::Random::insideUnitSphere();
    engine::NavMeshHit hit;
    // A point with no mesh in reach still uses up an attempt, so the search ends even far from any
    // mesh.
    if (!engine::NavMesh::samplePosition(candidate, hit, kNavMeshReach, engine::kAllAreas)) continue;
    crowded.clear();
    std::size_t near = 0;
    NeighbourIndex::instance().visitActiveNear(
        hit.position, kCrowdedDistance, [&](Gajo& g, const engine::Vec3& q) {
          // The activity and distance tests are made here too, so any extra candidate from the
          // index is not counted. A character at exactly 2 does not count: neighbours at 1 and 2
          // leave the point usable, neighbours at 1 and 1.9 do not.
          if (!g.isActiveAndEnabled() || engine::sqrDistance(q, hit.position) >= crowded2) return;
          ++near;
          if (draw) crowded.push_back(&g);
        });
    if (draw) {
      // Drawn in list order.
      std::sort(crowded.begin(), crowded.end(),
                [](const Gajo* a, const Gajo* b) { return a->listedAt() < b->listedAt(); });
      for (const Gajo* g : crowded)
        engine::DebugDraw::line(hit.position, g->transform().position(), engine::Color::red());
    }
    if (near < 2) return hit.position;
  }
  return std::nullopt;
}

// Looks up by the citizen's id, so a reference to a removed citizen gives -1.
int CitizenFactory::getIndexGajo(engine::Ref<GajoCitizen> g1) const {
  const GajoCitizen* g = g1.get();
  return g ? getIndexGajo(g->id) : -1;
}

// Linear scan that skips removed citizens but still counts their slots: with entry 0 gone, the
// next citizen is still at position 1.
int CitizenFactory::getIndexGajo(int index) {
  for (std::size_t k = 0; k < listaGajos.size(); ++k) {
    const GajoCitizen* g = listaGajos[k].get();
    if (g && g->id == index) return static_cast<int>(k);
  }
  return -1;
}

// Places every configured producer in one go. Each template object is switched on while its copies
// are made, so they are cloned from an active object, and switched off afterwards so that the
// template itself does not take part in the scene.
void CitizenFactory::GenerateWorkingPopulation() {
  engine::World& world = currentWorld();
  std::vector<engine::Vec3> crowdedBases;
  for (const ClassWorkerProducao& def : listaDefinicaoWorkers) {
    engine::GameObject* boneco = def.boneco.get();
    if (!boneco) {
      engine::Debug::error(
          "Please add a character to the list of workers!! Alternatively, please delete the empty entry.");
      continue;
    }
    boneco->setActive(true);
    for (int k = 0; k < def.count; ++k) {
      engine::GameObject* base = def.posicaoInicial.get();
      if (!base || !def.boneco.exists()) {
        engine::Debug::error("Please add a base object to the worker definition!");
        continue;
      }
      // Nothing moves while producers are placed, so once a base's
      // surroundings are too crowded for one, they stay so for every later
      // producer there: those go to the base itself without searching again
      // (each search would cost the whole crowd there on every try).
      const engine::Vec3 at = base->transform().position();
      // Positions are compared exactly. The list is kept outside both loops, so a later definition
      // that uses the same base position also skips the search.
      const bool known = std::find(crowdedBases.begin(), crowdedBases.end(), at) != crowdedBases.end();
      const std::optional<engine::Vec3> found = known ? std::nullopt : searchSpawnPoint(at, 5.f);
      if (!found && !known) crowdedBases.push_back(at);
      const engine::Vec3 p = found.value_or(at);
      engine::GameObject* clone = world.instantiate(*boneco, p, engine::identityRotation());
      // A template that carries a configured worker keeps it; a second one
      // would only count the same character twice among the crowd.
      GajoWorker* worker = clone->getComponent<GajoWorker>();
      if (!worker) worker = clone->addComponent<GajoWorker>();
      listaProdutores.emplace_back(worker);

      worker->type = def.tipo;
      worker->basePositionTr = def.posicaoInicial;
      worker->freedomBasePosition = def.raioAtracao;
      // Without an initial animation in the definition, the worker keeps the one it already has.
      if (def.animacaoInicial) worker->animationProduction = def.animacaoInicial;
      // Only a two-state worker with a delivery object is made to walk, since it needs a second
      // place to go to.
      if (def.tipo != Profession::ProfessionType::Two_States) {
        worker->isWalkingAgent = false;
      } else if (def.posicaoDelivery.exists()) {
        worker->entregaPositionTr = def.posicaoDelivery;
        worker->animationTransaction = def.animacao2;
        worker->isWalkingAgent = true;
      } else {
        engine::Debug::error(
            "There is no Delivery Object defined in a two state indivivual - Worker section");
      }
      worker->classe_animacao = 1;
      // Runs last, so that init finds the type, base, animations and walking flag already set.
      worker->init();
    }
    boneco->setActive(false);
  }
}

void CitizenFactory::setQuantity(int quantity) { quantity_Production = quantity; }
void CitizenFactory::setAnchorRadius(float radius) { anchorRadius_Production = radius; }
// Replaces the whole list, where the add functions below append to theirs.
void CitizenFactory::replaceAnchors(std::vector<engine::Ref<engine::GameObject>> anchors) {
  anchors_Production = std::move(anchors);
}
void CitizenFactory::addAdultTemplate(engine::Ref<engine::GameObject> templ) {
  listaTemplates_Adults_Production.push_back(templ);
}
void CitizenFactory::addChildTemplate(engine::Ref<engine::GameObject> templ) {
  listaTemplates_Children_Production.push_back(templ);
}
void CitizenFactory::addKey(engine::Ref<engine::GameObject> key) { keys_Production.push_back(key); }
void CitizenFactory::addWorkerDefinition(const ClassWorkerProducao& definition) {
  listaDefinicaoWorkers.push_back(definition);
}
int CitizenFactory::adultTemplateCount() const {
  return static_cast<int>(listaTemplates_Adults_Production.size());
}
int CitizenFactory::childTemplateCount() const {
  return static_cast<int>(listaTemplates_Children_Production.size());
}

}  // namespace Crowd
