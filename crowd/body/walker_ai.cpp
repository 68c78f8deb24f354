#include "crowd/body/walker_ai.h"

#include <algorithm>
#include <string>

#include "crowd/body/gait.h"
#include "crowd/body/navigation.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/citizen_factory.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

const char* stateName(GajoCitizen::GajoState s) {
  switch (s) {
    case GajoCitizen::GajoState::INITIALIZE: return "INITIALIZE";
    case GajoCitizen::GajoState::VIVO: return "VIVO";
    case GajoCitizen::GajoState::MORTO: return "MORTO";
    case GajoCitizen::GajoState::DECOMPOS: return "DECOMPOS";
    case GajoCitizen::GajoState::ZOMBIE: return "ZOMBIE";
  }
  return "";
}

// Closer than this between two checks counts as not having moved.
constexpr float kStuckDistance = 0.1f;  // m
// An agent farther than this from its body has come loose from it.
constexpr float kAgentLeash = 2.f;  // m
// A zombie's walk to its cemetery, at the walk animation's pace.
constexpr float kWalkingPace = 1.3f;  // m/s
// A zombie whose path is not this much shorter than three checks (12 s) ago
// makes under two thirds of that pace: it is held up.
constexpr float kHeadway = 10.f;  // m

}  // namespace

// A clone keeps the tour configuration; its components are found again by myawake.
WalkerAI::WalkerAI(const WalkerAI& o)
    : engine::Component(o),
      cemiterio(o.cemiterio),
      preferedPosition(o.preferedPosition),
      goalPoints(o.goalPoints),
      currentGoalPoint(o.currentGoalPoint) {}

void WalkerAI::myawake() {
  engine::GameObject& go = gameObject();
  Crowd::Navigation* nav = go.getComponent<Crowd::Navigation>();
  if (!nav) nav = go.addComponent<Crowd::Navigation>();
  _navigation = nav;
  nav->setParent(this);
  nav->init();

  Crowd::Gait* gait = go.addComponent<Crowd::Gait>();
  _gait = gait;
  gait->setParent(this);

  _animator = go.getComponent<engine::Animator>();
}

void WalkerAI::init(engine::Ref<GajoCitizen> citizen) {
  _owner = citizen;
  // Scheduled again at rebirth: one check per walker, never two.
  cancelInvoke(kStuckCheck);
  hasLastChecked_ = false;
  remainingAt_.fill(-1.f);
  remainingNext_ = 0;
  zombieSince_ = -1.0;
  if (Crowd::Navigation* nav = _navigation.get()) nav->setPushingThrough(false);
  invokeRepeating(kStuckCheck, kStuckCheckFirst, kStuckCheckRate,
                  [this] { checkIfIsInSamePlaceForTooLong(); });
}

void WalkerAI::initializeGoalPoints() {
  const auto& anchors = CitizenFactory::anchors_Production;
  if (anchors.empty()) {
    engine::Debug::error(
        "WalkerAI - initialize Goal Points - there are no anchors: please add a scene object with the "
        "PopulationManager component and its anchors");
    return;
  }
  // Missing anchors give no goal point; the start is drawn over those that exist.
  const std::size_t first = goalPoints.size();
  for (const auto& a : anchors)
    if (a.exists()) goalPoints.push_back(a->transform().position());
  const int n = static_cast<int>(anchors.size());
  const int added = static_cast<int>(goalPoints.size() - first);
  const int start = engine::Random::range(0, added > 0 ? added : n);
  const int death = engine::Random::range(0, n);

  if (added > 0) {
    currentGoalPoint = start;
    preferedPosition = goalPoints[static_cast<std::size_t>(start)];
  }
  const auto& grave = anchors[static_cast<std::size_t>(death)];
  if (!grave.exists()) {
    engine::Debug::error("WalkerAI - initialize Goal Points - Cemitery is null");
    return;
  }
  cemiterio = grave->transform().position();
}

void WalkerAI::getNextGoalPoint() {
  if (goalPoints.empty()) {
    std::string msg = "Nao tem goal points!!! ";
    if (const GajoCitizen* c = _owner.get()) msg += std::to_string(c->id) + stateName(c->iEstado);
    engine::Debug::error(msg);
    return;
  }
  currentGoalPoint += 1;
  if (currentGoalPoint >= static_cast<int>(goalPoints.size())) currentGoalPoint = 0;
  preferedPosition = goalPoints[static_cast<std::size_t>(currentGoalPoint)];
}

void WalkerAI::die() {
  cancelInvoke(kStuckCheck);
  if (Crowd::Navigation* nav = _navigation.get()) {
    nav->die();
    world().destroy(nav);
  }
  _navigation.reset();
  if (Crowd::Gait* gait = _gait.get()) {
    gait->die();
    world().destroy(gait);
  }
  _gait.reset();
  _animator.reset();
  _owner.reset();
}

engine::NavMeshAgent* WalkerAI::agent() const {
  const Crowd::Navigation* nav = _navigation.get();
  return nav ? nav->agent() : nullptr;
}

engine::Vec3 WalkerAI::target() const {
  const engine::NavMeshAgent* a = agent();
  return a ? a->destination() : engine::Vec3(0.f);
}

void WalkerAI::setTarget(const engine::Vec3& v) {
  engine::NavMeshAgent* a = agent();
  if (a && a->isActiveAndEnabled()) a->setDestination(v);
}

Crowd::Navigation* WalkerAI::Navigation() const { return _navigation.get(); }
Crowd::Gait* WalkerAI::Gait() const { return _gait.get(); }

engine::Ref<engine::Animator> WalkerAI::Animacao() const {
  if (!_animator.exists() && !isDestroyPending()) _animator = gameObject().getComponent<engine::Animator>();
  return _animator;
}

void WalkerAI::checkIfIsInSamePlaceForTooLong() {
  const GajoCitizen* c = _owner.get();
  const Crowd::Navigation* nav = _navigation.get();
  engine::NavMeshAgent* a = agent();
  const engine::Vec3 here = transform().position();
  const bool hadLast = hasLastChecked_;
  const engine::Vec3 last = lastCheckedPosition_;
  lastCheckedPosition_ = here;
  hasLastChecked_ = true;
  const bool zombie = c && c->iEstado == GajoCitizen::GajoState::ZOMBIE;
  // A zombie's path left at this check, and at the window's first.
  const std::size_t newest = remainingNext_;
  const float windowStart = remainingAt_[newest];
  remainingAt_[newest] = zombie && a ? a->remainingDistance() : -1.f;
  remainingNext_ = (remainingNext_ + 1) % remainingAt_.size();
  if (!hadLast || !c || !nav || !a) return;
  if (c->iEstado != GajoCitizen::GajoState::VIVO && !zombie) return;
  if (nav->locomotionMode != Crowd::Navigation::LocomotionMode::MODE_WALKING &&
      nav->locomotionMode != Crowd::Navigation::LocomotionMode::MODE_RUNNING)
    return;
  if (c->behavior && c->behavior->Interacao() && c->behavior->Interacao()->isInteracting) return;
  const float stillToGo = engine::distance(here, a->destination());
  if (stillToGo <= a->stoppingDistance() + nav->RAIO) return;
  // A living walker's next decision cycle releases a halt left by the obstacle
  // fan; a zombie has no more cycles, so its halt is released here, or it
  // would never reach its cemetery and never be reborn.
  const bool halted = zombie && a->isStopped();
  // The locomotion keeps the agent within about a metre of the body. One
  // farther off has lost its body (the body slid along an edge the agent
  // cannot be drawn back across) and walks on without it:
  // a zombie's is put back under its body and plans its way from there.
  const bool adrift = zombie && engine::distance(here, a->nextPosition()) > kAgentLeash;
  // A zombie caught in a knot of characters that block one another turns on
  // the spot without end (every blocked step and every swing of its agent's
  // velocity fires another turning step) and makes no headway along its path.
  // Once it has walked longer than its walk takes, and until a check shows
  // headway again, it follows its agent through, past the others. Before
  // that, and for living walkers, the side-steps and avoidance stand.
  if (zombie) {
    const double now = engine::Time::time();
    if (zombieSince_ < 0.0 && a->hasPath() && !a->pathPending()) {
      zombieSince_ = now;
      zombieWalk_ = std::max(0.f, remainingAt_[newest] - c->DeathRadius()) / kWalkingPace;
    }
    const bool late = zombieSince_ >= 0.0 && now - zombieSince_ > zombieWalk_;
    _navigation->setPushingThrough(late && windowStart >= 0.f &&
                                   windowStart - remainingAt_[newest] < kHeadway);
  } else {
    zombieSince_ = -1.0;
  }
  if (!halted && !adrift && engine::distance(here, last) >= kStuckDistance) return;
  if (!a->isActiveAndEnabled()) return;
  if (adrift) a->warp(here);
  a->replan();
  if (halted) a->setStopped(false);
  if (zombie) remainingAt_[newest] = a->remainingDistance();
}

}  // namespace Crowd
