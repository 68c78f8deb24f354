#include "crowd/body/navigation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "crowd/body/walker_ai.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_hash.h"
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/jobs/jobs.h"
#include "platform/log/log.h"
#include "platform/loop/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

// Animator parameters resolved when a controller is bound: written by every character every frame.
const engine::AnimatorParam kWalk{engine::animatorHash("walk")};
const engine::AnimatorParam kRun{engine::animatorHash("run")};
const engine::AnimatorParam kVelX{engine::animatorHash("velx")};
const engine::AnimatorParam kVelY{engine::animatorHash("vely")};
const engine::AnimatorParam kWalkingSpeed{engine::animatorHash("value_WalkingSpeed")};
const engine::AnimatorParam kStepRight{engine::animatorHash("step_right")};
const engine::AnimatorParam kStepLeft{engine::animatorHash("step_left")};
const engine::AnimatorParam kNothingToDo{engine::animatorHash("nothingToDo")};
constexpr int kTurningRight = engine::animatorHash("turning-right");
constexpr int kTurningLeft = engine::animatorHash("turning-left");

constexpr const char* kNoNavMesh = "Please define a navmesh! / Place the population anchors on the soil";
constexpr float kMeshReach = 1.f;             // m: a body farther than this from the mesh is outside it
constexpr float kRestartTurnDegrees = 120.f;  // a restart turns first when its goal is behind
constexpr float kSameCorrection = 1e-10f;     // squared m: two corrections at the same point
constexpr float kStillFrameTime = 0.00001f;   // s: shorter frames keep the last velocity
constexpr float kOnMeshSlack = 0.001f;        // m: a body this close beside the mesh counts as on it
constexpr engine::ObstacleAvoidanceType kAvoidance = engine::ObstacleAvoidanceType::HighQuality;

engine::Vec3 turnedAboutUp(const engine::Vec3& v, float degrees) {
  return engine::angleAxisDegrees(degrees, engine::kUp) * v;
}

bool finite(const engine::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// A clone is configured afresh by its own init and first frame.
Navigation::Navigation(const Navigation& o) : engine::Component(o) {}

Navigation::~Navigation() { onDisable(); }

void Navigation::awake() { init(); }

std::vector<Navigation*>& Navigation::enabledList() {
  static std::vector<Navigation*> list;
  return list;
}

void Navigation::onEnable() {
  if (listIndex_ >= 0) return;
  listIndex_ = static_cast<int>(enabledList().size());
  enabledList().push_back(this);
}

void Navigation::onDisable() {
  if (listIndex_ < 0) return;
  auto& list = enabledList();
  Navigation* last = list.back();
  list[static_cast<std::size_t>(listIndex_)] = last;
  last->listIndex_ = listIndex_;
  list.pop_back();
  listIndex_ = -1;
  ahead_.ready = false;
  fan_.ready = false;
}

void Navigation::init() {
  _agent = gameObject().getComponent<engine::NavMeshAgent>();
  if (const engine::NavMeshAgent* a = _agent.get()) {
    PERTO_MAS_DIALOGO_SER_POSSIVEL = a->radius() * 1.25f;
    RAIO = a->radius();
  }
  layer = engine::Layers::define("Gajos");
}

engine::NavMeshAgent* Navigation::agent() const { return _agent.get(); }

bool Navigation::standsOnMesh() const { return transform().position() == meshPoint_; }

// Called several times per frame: one handle lookup while the animator lives.
engine::Animator* Navigation::animator() const {
  if (engine::Animator* a = anim_.get()) return a;
  if (!isDestroyPending()) anim_ = gameObject().getComponent<engine::Animator>();
  return anim_.get();
}

void Navigation::start() {
  mask = engine::Layers::bit(layer);
  DISTANCE_PERSONAL_SPACE = RAIO * 4.f;
  engine::NavMeshAgent* a = agent();
  if (a) configureAgent();
  if (RAIO > 0.f) {
    VELOCIDADE_MINIMA = 0.0005f / RAIO;
    VELOCIDADE_MINIMA_VEZES2 = VELOCIDADE_MINIMA * 2.f;
  }
  RAIO_CONGESTAO = RAIO * 7.f;
  if (a && a->height() > 0.f) RACIO_ALTURA_RAIO = a->radius() / a->height();

  const engine::Animator* anim = animator();
  const int base = anim ? anim->getLayerIndex("Base Layer") : -1;
  layerIndex = base >= 0 ? base : 0;
  walkBackAnimation = engine::Animator::stringToHash("Base Layer.WalkBack");
  restartAnimation = engine::Animator::stringToHash("Base Layer.Restart");
  rotateLeftAnimation = engine::Animator::stringToHash("Base Layer.turning-left");
  rotateRightAnimation = engine::Animator::stringToHash("Base Layer.turning-right");

  const float r = a ? a->radius() : 0.f;
  rayOrigin = transform().position() + transform().up() * r * 2.f;
  radius = r * 0.25f;
  distance = r * 0.5f;
}

void Navigation::configureAgent() {
  engine::NavMeshAgent& a = *agent();
  a.setBaseOffset(-0.1f);
  a.setAgentTypeID(0);
  a.setAcceleration(8.f);
  a.setRadius(0.5f);
  a.setHeight(2.f);
  a.setObstacleAvoidanceType(kAvoidance);
  a.setAvoidancePriority(50);
  a.setAutoRepath(false);
  a.setAreaMask(engine::kAllAreas);
  a.setStoppingDistance(PERTO_MAS_DIALOGO_SER_POSSIVEL);
  a.setUpdatePosition(false);  // the animation moves the body
  a.setAutoBraking(true);
  a.setAutoRepath(true);
  a.setSpeed(2.f * a.height());
  a.setAngularSpeed(45.f);
  a.setUpdateRotation(true);
  a.setAngularSpeed(20.f);
  a.setUpdateUpAxis(true);
}

// ---- walking modes ----

void Navigation::startWalking() {
  if (engine::NavMeshAgent* a = agent()) {
    a->setStopped(false);
    a->setUpdateRotation(true);
  }
  locomotionMode = LocomotionMode::MODE_WALKING;
  if (engine::Animator* anim = animator()) {
    anim->setEnabled(true);
    anim->setSpeed(1.f);
    anim->setFloat(kWalkingSpeed, 1.f);
    anim->setBool(kRun, false);
    anim->setBool(kWalk, true);
  }
}

void Navigation::startRunning() {
  if (engine::NavMeshAgent* a = agent()) a->setStopped(false);
  locomotionMode = LocomotionMode::MODE_RUNNING;
  if (engine::Animator* anim = animator()) {
    anim->setEnabled(true);
    anim->setFloat(kWalkingSpeed, 1.f);
    anim->setBool(kWalk, false);
    anim->setBool(kRun, true);
  }
}

// The agent keeps its path: the body halts because its walk ends and the
// steering steps skip a stopped character.
void Navigation::stopMoving() {
  if (engine::NavMeshAgent* a = agent()) {
    a->setStopped(false);
    a->setUpdateRotation(false);
  }
  locomotionMode = LocomotionMode::MODE_STOPPED;
  if (engine::Animator* anim = animator()) {
    anim->setBool(kRun, false);
    anim->setBool(kWalk, false);
  }
}

void Navigation::setPushingThrough(bool on) {
  if (on == pushingThrough_) return;
  pushingThrough_ = on;
  if (engine::NavMeshAgent* a = agent())
    a->setObstacleAvoidanceType(on ? engine::ObstacleAvoidanceType::None : kAvoidance);
}

// ---- frame step ----

void Navigation::update() {
  if (!agent() || !animator()) return;
  if (moving() && podeAndar) {
    try {
      frameStep();
    } catch (const std::exception& e) {
      engine::Debug::error(std::string(e.what()) + " (Navigation on " + name() + ")");
      engine::Debug::log("Erro exception");
    } catch (...) {
      engine::Debug::error("unknown failure (Navigation on " + name() + ")");
      engine::Debug::log("Erro exception");
    }
    return;
  }
  if (!podeAndar || !citizenIsFree()) return;
  startWalking();
  const engine::Vec3 toGoal = agent()->destination() - transform().position();
  if (engine::angleDegrees(transform().forward(), toGoal) > kRestartTurnDegrees) makeOneRotationStep(toGoal);
}

void Navigation::frameStep() {
  const bool onMesh = verifyPositionInNavmesh();
  if (!moving() && reportedNoNavMesh_) return;  // halted: no mesh under the agent
  if (onMesh && agent()->hasPath())
    moveGajo();
  else
    stopAndRestart();
}

bool Navigation::citizenIsFree() const {
  const WalkerAI* w = _parent.get();
  const GajoCitizen* c = w ? w->Owner().get() : nullptr;
  if (!c || !c->behavior) return false;
  const InteractionHandler* link = c->behavior->Interacao();
  return link && !link->isInteracting;
}

void Navigation::moveGajo() {
  engine::NavMeshAgent& a = *agent();
  engine::Animator& anim = *animator();
  engine::Transform& t = transform();
  const float dt = engine::Time::deltaTime();

  const engine::Vec3 body = t.position();
  const engine::Vec3 d = a.nextPosition() - body;
  const engine::Vec2 m(glm::dot(t.right(), d), glm::dot(t.forward(), d));
  const float blend = std::min(1.f, dt / RACIO_ALTURA_RAIO);
  smoothDeltaPosition = glm::mix(smoothDeltaPosition, m, blend);
  if (dt > kStillFrameTime) velocity = smoothDeltaPosition / dt;

  const float speed = glm::length(velocity);
  const bool isMoving = speed > VELOCIDADE_MINIMA && a.remainingDistance() > RAIO;
  if (locomotionMode == LocomotionMode::MODE_WALKING) {
    anim.setBool(kWalk, isMoving);
    float playSpeed = 1.f;
    if (speed < VELOCIDADE_MINIMA)
      playSpeed = 0.05f;
    else if (speed < VELOCIDADE_MINIMA_VEZES2)
      playSpeed = 0.1f;
    else if (isMoving && speed < RAIO)
      playSpeed = 0.15f;
    anim.setSpeed(playSpeed);
  } else if (locomotionMode == LocomotionMode::MODE_RUNNING) {
    anim.setBool(kRun, isMoving);
    if (isMoving && speed < RAIO) anim.setSpeed(speed);
  }
  anim.setFloat(kVelX, velocity.x);
  anim.setFloat(kVelY, velocity.y);

  // Keep the agent on a short leash: far ahead it is pulled back to the body.
  if (glm::length(smoothDeltaPosition) > RAIO)
    a.setNextPosition(body + d * 0.09f);
  else
    a.setNextPosition(body + d * t.localScale().x);

  if (glm::length(smoothDeltaPosition) < radius * 0.5f && !pushingThrough_) {
    stepRight();
    podeAndar = false;
  }
}

void Navigation::stopAndRestart() {
  engine::NavMeshAgent& a = *agent();
  const WalkerAI* w = _parent.get();
  const engine::Vec3 goal = w ? w->target() : a.destination();
  if (goal != engine::Vec3(0.f)) {
    a.setDestination(goal);
    a.setStopped(false);
    stepRight();
    return;
  }
  a.setStopped(true);
  animator()->crossFade(restartAnimation, 0.1f, layerIndex);
  const engine::Vec3 toGoal = a.destination() - transform().position();
  if (engine::angleDegrees(transform().forward(), toGoal) > kRestartTurnDegrees) makeOneRotationStep(toGoal);
}

// ---- root motion ----

void Navigation::onAnimatorMove() {
  if (locomotionMode == LocomotionMode::MODE_STOPPED) return;
  const engine::Animator* anim = animator();
  if (!anim || !(anim->getFloat(kWalkingSpeed) > 0.f)) return;
  const engine::Vec3 root = anim->rootPosition();
  const engine::NavMeshAgent* a = agent();
  if (!(a ? a->samplePosition(root, hitNav, kMeshReach, engine::kAllAreas)
          : engine::NavMesh::samplePosition(root, hitNav, kMeshReach, engine::kAllAreas)) ||
      !std::isfinite(hitNav.position.y))
    return;  // over a hole in the mesh: stay
  // The nearest mesh point is the root itself while the root is over the
  // mesh; past an edge it is the edge, so the body slides along it instead
  // of walking off (and into the building the edge keeps it from).
  // The turning steps and the walk's steering turn the body by the animation.
  transform().setPositionAndRotation(hitNav.position, anim->rootRotation());
  placedOnMesh_ = hitNav.position;
  meshPoint_ = hitNav.position;
  meshPointHit_ = hitNav;
}

// A body moved by someone else since it was last put on the mesh (a link's
// step back, a stopped character's nudge) is put back on it; one that
// stayed where it was costs no query.
void Navigation::keepOnMesh() {
  engine::Transform& t = transform();
  const engine::Vec3 p = t.position();
  if (p == placedOnMesh_) return;
  const engine::NavMeshAgent* a = agent();
  if ((a ? a->samplePosition(p, hitNav, kMeshReach, engine::kAllAreas)
         : engine::NavMesh::samplePosition(p, hitNav, kMeshReach, engine::kAllAreas)) &&
      glm::length2(engine::Vec2(p.x - hitNav.position.x, p.z - hitNav.position.z)) >
          kOnMeshSlack * kOnMeshSlack) {
    t.setPosition(hitNav.position);
    meshPoint_ = hitNav.position;
    meshPointHit_ = hitNav;
  }
  placedOnMesh_ = t.position();
}

// ---- turning steps ----

void Navigation::makeOneRotationStep(const engine::Vec3& relativePos) {
  if (glm::cross(transform().forward(), relativePos).y > 0.f)
    stepRight();
  else
    stepLeft();
}

namespace {

// Fires the trigger unless the matching turn is still in its first play.
void turnStep(engine::Animator* anim, int turningState, const engine::AnimatorParam& trigger) {
  if (!anim) return;
  const engine::AnimatorStateInfo info = anim->getCurrentAnimatorStateInfo(0);
  if (info.shortNameHash != turningState || info.normalizedTime > 1.f) anim->setTrigger(trigger);
}

}  // namespace

void Navigation::stepRight() { turnStep(animator(), kTurningRight, kStepRight); }
void Navigation::stepLeft() { turnStep(animator(), kTurningLeft, kStepLeft); }

// ---- mesh check and recovery ----

bool Navigation::verifyPositionInNavmesh() {
  const engine::NavMeshAgent* a = agent();
  if (standsOnMesh()) {
    // The nearest mesh point of a mesh point is itself.
    hitNav = meshPointHit_;
    hitNav.distance = 0.f;
    inNavMesh = true;
  } else {
    inNavMesh =
        a ? a->samplePosition(transform().position(), hitNav, kMeshReach, engine::kAllAreas)
          : engine::NavMesh::samplePosition(transform().position(), hitNav, kMeshReach, engine::kAllAreas);
  }
  if (a && (a->isOnNavMesh() || a->isOnOffMeshLink())) {
    if (!inNavMesh) fixThoseOutsideNavmesh();
  } else {
    haltWithoutNavMesh();
  }
  return inNavMesh;
}

// An agent on no mesh at all is a scene set up without a mesh under this
// character: say so once, stop this character and let the rest play on.
void Navigation::haltWithoutNavMesh() {
  if (!reportedNoNavMesh_) {
    engine::Debug::error(kNoNavMesh);
    reportedNoNavMesh_ = true;
  }
  stopMoving();
  podeAndar = false;
}

void Navigation::fixThoseOutsideNavmesh() {
  engine::NavMeshAgent& a = *agent();
  if (a.findClosestEdge(hitNav) && finite(hitNav.position)) {
    transform().setPosition(hitNav.position);
    const WalkerAI* w = _parent.get();
    a.setDestination(w ? w->target() : a.destination());
    if (indexListaCorrigidos <= 4)
      listaPontosCorrigidos[static_cast<std::size_t>(indexListaCorrigidos)] = hitNav.position;
    indexListaCorrigidos += 1;
    if (indexListaCorrigidos == 5) {
      const engine::Vec3 first = listaPontosCorrigidos[0];
      const bool allSame =
          std::all_of(listaPontosCorrigidos.begin(), listaPontosCorrigidos.end(),
                      [&](const engine::Vec3& p) { return engine::sqrDistance(p, first) < kSameCorrection; });
      if (allSame) locomotionMode = LocomotionMode::OUTSIDE_NAVMESH;
    }
  }
  if (indexListaCorrigidos > 5) indexListaCorrigidos = 0;
}

// ---- animator helpers ----

bool Navigation::ContainsParam(const engine::Animator& animator, std::string_view name) {
  for (const auto& p : animator.parameters())
    if (p.name == name) return true;
  return false;
}

void Navigation::ResetParameters(engine::Animator& animator) {
  using Type = engine::AnimatorControllerParameterType;
  for (const auto& p : animator.parameters()) {
    switch (p.type) {
      case Type::Float: animator.setFloat(p.nameHash, p.defaultFloat); break;
      case Type::Int: animator.setInteger(p.nameHash, p.defaultInt); break;
      case Type::Bool: animator.setBool(p.nameHash, p.defaultBool); break;
      case Type::Trigger: break;
    }
  }
}

void Navigation::QuitGame() { engine::Application::quit(); }

void Navigation::die() {
  _parent.reset();
  _agent.reset();
}

// ---- physics step: neighbour avoidance ----

void Navigation::fixedUpdate() {
  if (!moving() || !agent()) return;
  podeAndar = true;
  if (!pushingThrough_) avoidNeighbours();
}

void Navigation::castNeighbours(const engine::Vec3& P, const engine::Vec3& heading) {
  const float r = agent()->radius();
  engine::Physics::sphereCastAll(P, r * 0.5f, heading, castHits_, r * 1.5f, engine::kAllLayers);
}

std::int64_t Navigation::castBatch_ = 0;

void Navigation::castAllAhead(std::int64_t batch) {
  auto& list = enabledList();
  // Colliders that joined since the last query enter the physics world now,
  // before the casts share it read-only.
  std::vector<engine::RaycastHit> none;
  engine::Physics::sphereCastAll(engine::Vec3(0.f), 0.f, engine::Vec3(0.f), none, 0.f);
  engine::Jobs::parallelFor(static_cast<int>(list.size()), 64, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      Navigation& n = *list[static_cast<std::size_t>(i)];
      n.ahead_.ready = false;
      const engine::NavMeshAgent* a = n.agent();
      if (!n.moving() || !a || n.isDestroyPending()) continue;
      const engine::Vec3 heading = a->velocity();
      if (glm::length2(heading) < 1e-12f) continue;
      const engine::Vec3 P = n.transform().position();
      n.castNeighbours(P, heading);
      n.ahead_.batch = batch;
      n.ahead_.origin = P;
      n.ahead_.heading = heading;
      n.ahead_.ready = true;
    }
  });
}

void Navigation::avoidNeighbours() {
  engine::NavMeshAgent& a = *agent();
  engine::Transform& t = transform();
  const float r = a.radius();
  const engine::Vec3 P = t.position();
  const engine::Vec3 heading = a.velocity();
  if (glm::length2(heading) < 1e-12f) return;  // standing: nothing lies ahead

  // The first caller of a physics step (this frame's first, or one that has
  // used the last batch's result already: a frame of several steps) casts for
  // everyone, once: the others of that step use the same batch.
  static std::int64_t batchFrame = -1;
  const std::int64_t frame = engine::Time::frameCount();
  if (batchFrame != frame || ahead_.usedBatch == castBatch_) {
    batchFrame = frame;
    castAllAhead(++castBatch_);
  }
  if (!(ahead_.ready && ahead_.batch == castBatch_ && ahead_.origin == P && ahead_.heading == heading))
    castNeighbours(P, heading);
  ahead_.ready = false;
  ahead_.usedBatch = castBatch_;

  engine::Vec3 escape(0.f);
  const engine::GameObject& self = gameObject();
  const std::string& ownName = self.name();
  for (const engine::RaycastHit& hit : castHits_) {
    const engine::GameObject* other = hit.gameObject;
    // Characters are told apart by name: each carries its registry number.
    // The cast always meets the character's own body: that needs no string compare.
    if (!other || other == &self || other->layer() != self.layer() || other->name() == ownName) continue;
    podeAndar = false;
    const engine::Vec3 Q = other->transform().position();
    escape = (P - Q) + (P - hit.point) + (P - Q) + other->transform().forward() * 2.f * r;
    break;
  }
  if (podeAndar) return;

  engine::Vec3 s = engine::normalizedOrZero(escape + engine::normalizedOrZero(heading)) * r * 2.f;
  const int k = engine::Random::range(0, 100);
  s = turnedAboutUp(s, k <= 10 ? -kStepAsideDegrees : kStepAsideDegrees);
  const engine::Vec3 step = s * (engine::Time::fixedDeltaTime() * 0.9f);
  a.setNextPosition(P + step);
  a.setVelocity(step);
  makeOneRotationStep(-s);
}

// ---- end of frame: obstacle fan, speed clamp, side-steps ----

void Navigation::lateUpdate() {
  engine::Animator* anim = animator();
  if (!agent() || !anim) return;
  if (moving() && podeAndar) castRayFan();
  clampAnimationSpeed(*anim);
  sideStepOrTurn(*anim);
  keepOnMesh();
}

Navigation::Fan Navigation::castFan(const engine::Vec3& origin, const engine::Vec3& v, float reach,
                                    engine::LayerMask mask, engine::RaycastHit& hit, bool& anyHit) {
  anyHit = false;
  const engine::Vec3 rays[3] = {v, turnedAboutUp(v, kFanDegrees), turnedAboutUp(v, -kFanDegrees)};
  for (int i = 0; i < 3; ++i) {
    if (!engine::Physics::raycast(origin, rays[i], hit, reach, mask)) return static_cast<Fan>(i);
    anyHit = true;
  }
  return Fan::Blocked;
}

void Navigation::castAllFans(std::int64_t frame) {
  auto& list = enabledList();
  engine::RaycastHit none;
  engine::Physics::raycast(engine::Vec3(0.f), engine::Vec3(0.f), none, 0.f);  // joins colliders first
  engine::Jobs::parallelFor(static_cast<int>(list.size()), 64, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      Navigation& n = *list[static_cast<std::size_t>(i)];
      FanAhead& f = n.fan_;
      f.ready = false;
      const engine::NavMeshAgent* a = n.agent();
      if (!n.moving() || !n.podeAndar || !a || n.isDestroyPending()) continue;
      f.heading = a->velocity();
      if (glm::length2(f.heading) < 1e-12f) continue;
      f.origin = n.transform().position() + engine::kUp;
      f.reach = a->radius() * 1.25f;
      f.mask = n.fanMask();
      f.free = castFan(f.origin, f.heading, f.reach, f.mask, f.hit, f.anyHit);
      f.frame = frame;
      f.ready = true;
    }
  });
}

void Navigation::castRayFan() {
  engine::NavMeshAgent& a = *agent();
  const engine::Vec3 v = a.velocity();
  if (glm::length2(v) < 1e-12f) return;
  const engine::Vec3 origin = transform().position() + engine::kUp;
  const float reach = a.radius() * 1.25f;
  // The first fan of a frame casts every character's.
  static std::int64_t batchFrame = -1;
  const std::int64_t frame = engine::Time::frameCount();
  if (batchFrame != frame) {
    batchFrame = frame;
    castAllFans(frame);
  }
  const engine::LayerMask mask = fanMask();
  Fan free;
  if (fan_.ready && fan_.frame == frame && fan_.origin == origin && fan_.heading == v &&
      fan_.reach == reach && fan_.mask == mask) {
    free = fan_.free;
    if (fan_.anyHit) hitRay = fan_.hit;
  } else {
    bool anyHit = false;
    engine::RaycastHit hit;
    free = castFan(origin, v, reach, mask, hit, anyHit);
    if (anyHit) hitRay = hit;
  }
  fan_.ready = false;
  if (free == Fan::Ahead) return;
  const float gameTime = static_cast<float>(engine::Time::time());
  if (free == Fan::Right) {
    setAgentVelocityLimited(turnedAboutUp(v, kFanDegrees) * gameTime);
    return;
  }
  if (free == Fan::Left) {
    setAgentVelocityLimited(turnedAboutUp(v, -kFanDegrees) * gameTime);
    return;
  }
  a.setStopped(true);
  a.setVelocity(engine::Vec3(0.f));
  animator()->setSpeed(animator()->speed() * 0.9f);
}

// Pushing through a knot, a zombie's fan looks past the other characters
// but still meets a car, a wall or a post and steers round it.
engine::LayerMask Navigation::fanMask() const {
  const engine::LayerMask all = engine::Physics::kDefaultRaycastLayers;
  return pushingThrough_ ? all & ~engine::Layers::bit(gameObject().layer()) : all;
}

void Navigation::clampAnimationSpeed(engine::Animator& anim) {
  if (anim.speed() > 1.f) anim.setSpeed(1.f);
}

void Navigation::sideStepOrTurn(engine::Animator& anim) {
  engine::NavMeshAgent& a = *agent();
  // Pushing through, it still turns towards its agent: the walk only goes
  // forward, and a body facing away would walk off dragging its agent along.
  if (!pushingThrough_ && (anim.speed() < kSlowAnimationSpeed || a.speed() < kSlowAnimationSpeed)) {
    if (!moving() || !podeAndar) return;
    if (anim.hasParameter(kStepRight))
      stepRight();
    else
      anim.setTrigger(kNothingToDo);
    return;
  }
  if (!podeAndar || locomotionMode == LocomotionMode::MODE_STOPPED) return;
  const engine::Vec3 v = a.velocity();
  if (engine::angleDegrees(transform().forward(), v) > kFanDegrees) makeOneRotationStep(v);
}

// The deflection grows with the game's running time; the agent never goes
// faster than its own top speed because of it.
void Navigation::setAgentVelocityLimited(const engine::Vec3& v) {
  engine::NavMeshAgent& a = *agent();
  const float top = a.speed();
  const float len = glm::length(v);
  a.setVelocity(len > top && len > 0.f ? v * (top / len) : v);
}

}  // namespace Crowd
