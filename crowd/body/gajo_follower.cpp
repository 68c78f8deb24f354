#include "crowd/body/gajo_follower.h"

#include <algorithm>
#include <cmath>

#include "crowd/body/navigation.h"
#include "crowd/body/walker_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_hash.h"
#include "platform/core/game_object.h"
#include "platform/loop/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/random/random.h"

namespace Crowd {
namespace {

// Written by every follower every frame: resolved when a controller is bound.
const engine::AnimatorParam kWalk{engine::animatorHash("walk")};
const engine::AnimatorParam kRun{engine::animatorHash("run")};
const engine::AnimatorParam kMoodArousal{engine::animatorHash("value_MoodArousal")};

constexpr float kOnMeshSlack2 = 1e-6f;  // squared m: closer than a millimetre counts as on the mesh

// `from` turned towards `to` by at most maxRadians, keeping its length.
engine::Vec3 rotateTowards(const engine::Vec3& from, const engine::Vec3& to, float maxRadians) {
  const float len = glm::length(from);
  const engine::Vec3 a = engine::normalizedOrZero(from);
  const engine::Vec3 b = engine::normalizedOrZero(to);
  if (a == engine::Vec3(0.f) || b == engine::Vec3(0.f)) return from;
  const float angle = std::acos(std::clamp(glm::dot(a, b), -1.f, 1.f));
  if (angle <= maxRadians) return b * len;
  engine::Vec3 axis = glm::cross(a, b);
  if (glm::length2(axis) < 1e-12f) axis = engine::kUp;  // opposite directions: turn about the vertical
  return (glm::angleAxis(maxRadians, glm::normalize(axis)) * a) * len;
}

}  // namespace

// What the follower reads of its parent each frame.
struct GajoFollower::ParentView {
  engine::Vec3 P{0.f};  // position
  engine::Vec3 F{0.f};  // forward
  engine::Vec3 R{0.f};  // right
  engine::Vec3 G{0.f};  // walking target
  float radius = 0.f;   // agent radius
  float speed = 0.f;    // agent speed setting
  float arousal = 0.f;  // animator "value_MoodArousal"
  engine::NavMeshAgent* agent = nullptr;
  // A zombie has no decision cycle to give it a fresh start: a child left
  // far behind would pull it back on every frame, and it would never reach
  // its cemetery.
  bool zombie = false;
};

engine::NavMeshAgent* GajoFollower::ownAgent() const {
  const WalkerAI* w = walker.get();
  const Navigation* nav = w ? w->Navigation() : nullptr;
  return nav ? nav->agent() : gameObject().getComponent<engine::NavMeshAgent>();
}

void GajoFollower::init(engine::Ref<Gajo> pai, WalkingMode type) {
  walkingMode = type;
  initializeGajo();
  _pai = pai;

  engine::NavMeshAgent* a = ownAgent();
  if (a && a->isOnNavMesh() && pai.exists()) {
    // Placed beside its parent, the body may stand off the pavement (in a
    // road or a wall); its agent stands on the nearest mesh point.
    const engine::Vec3 onMesh = a->nextPosition();
    const engine::Vec3 here = transform().position();
    if (glm::length2(engine::Vec2(here.x - onMesh.x, here.z - onMesh.z)) > kOnMeshSlack2)
      transform().setPosition(onMesh);
    if (WalkerAI* w = walker.get()) {
      w->setTarget(pai->transform().position());
      if (Navigation* nav = w->Navigation()) nav->startWalking();
    }
  }
  if (engine::Animator* an = anim.get(); an && an->gameObject().activeInHierarchy())
    an->setBool("walk", true);

  orientation = engine::Vec3(0.f);
  rotSpeed = 0.05f;
  step = engine::Time::deltaTime() * 0.05f;
  const float r = a ? a->radius() : 0.f;
  runningDistance = 4.f * r;
  threeQuarterRunningDistance = 3.f * r;
  halfRunningDistance = 2.f * r;
  isReady = true;
}

void GajoFollower::fixedUpdate() { podeAndar = true; }

bool GajoFollower::readParent(ParentView& p) const {
  const Gajo* pai = _pai.get();
  if (!pai) return false;  // the parent was removed: the follower stops steering
  const WalkerAI* w = pai->walker.get();
  const Navigation* nav = w ? w->Navigation() : nullptr;
  p.agent = nav ? nav->agent() : pai->gameObject().getComponent<engine::NavMeshAgent>();
  if (!p.agent) return false;
  const engine::Transform& t = pai->transform();
  p.P = t.position();
  p.F = t.forward();
  p.R = t.right();
  p.G = p.agent->destination();
  p.radius = p.agent->radius();
  p.speed = p.agent->speed();
  const engine::Animator* a = pai->anim.get();
  p.arousal = a ? a->getFloat(kMoodArousal) : 0.f;
  const GajoCitizen* c = w ? w->Owner().get() : nullptr;
  p.zombie = c && c->iEstado == GajoCitizen::GajoState::ZOMBIE;
  return true;
}

void GajoFollower::update() {
  if (!isReady || !podeAndar) return;
  step = rotSpeed * engine::Time::deltaTime();
  ParentView p;
  if (!readParent(p) || !ownAgent()) return;
  if (walkingMode == WalkingMode::CHILD)
    stepChild(p);
  else
    stepAdult(p);
}

void GajoFollower::stepChild(const ParentView& p) {
  engine::NavMeshAgent& a = *ownAgent();
  engine::Animator* an = anim.get();
  engine::Transform& t = transform();
  const engine::Vec3 X = t.position();

  const float k = engine::Random::range(0.f, 10.f);
  const engine::Vec3 side = k > 5.f ? p.R : -p.R;
  a.setDestination(p.P + 3.f * p.F + side * p.radius * 2.f);
  if (an) an->setFloat(kMoodArousal, 1.f);

  if (engine::distance(p.P, p.G) > engine::distance(X, p.G)) {
    // Ahead of the parent: wait for it, turning slowly to watch it come.
    a.setVelocity(engine::Vec3(0.f));
    t.setForward(rotateTowards(t.forward(), p.P - X, step));
    return;
  }
  if (engine::distance(X, p.P) > runningDistance) {
    a.setSpeed(2.f * p.speed);
    if (!p.zombie) p.agent->setVelocity(engine::normalizedOrZero(X - p.P));  // the parent is pulled back to its child
    destination = p.agent->steeringTarget();
  } else {
    a.setSpeed(p.speed / 1.5f);
    a.setVelocity(p.agent->velocity());
  }
  if (an) {
    an->setBool(kWalk, false);
    an->setBool(kRun, true);
  }
}

void GajoFollower::stepAdult(const ParentView& p) {
  engine::NavMeshAgent& a = *ownAgent();
  engine::Animator* an = anim.get();
  const engine::Vec3 X = transform().position();
  const float rf = a.radius();

  closestSide = engine::distance(p.P + p.R, X) < engine::distance(p.P - p.R, X) ? p.R * rf : -p.R * rf;
  destination = p.agent->steeringTarget() + closestSide;
  if (WalkerAI* w = walker.get())
    if (Navigation* nav = w->Navigation()) nav->startWalking();
  if (an) an->setBool(kWalk, true);
  distanceToPai = engine::distance(p.P, X);

  const float D = distanceToPai;
  const engine::Vec3 T = engine::normalizedOrZero(destination - X);
  const bool ahead = engine::distance(p.P, p.G) > engine::distance(X, p.G);
  const float A = p.arousal;
  if (ahead) {
    if (D > runningDistance) {
      destination = p.P + p.agent->velocity();
      mood = A * 0.75f;
      a.setSpeed(p.speed * 0.5f);
    } else if (D > halfRunningDistance) {
      velocity = 2.f * p.F + T;
      mood = A * 0.85f;
      a.setSpeed(p.speed / 10.f);
    } else {
      velocity = (p.F + T) / 10.f;
      mood = A * 0.95f;
      a.setSpeed(p.speed / 10.f);
    }
  } else if (D > runningDistance) {
    velocity = engine::Vec3(0.f);
    p.agent->setVelocity(p.agent->velocity() * (0.9f / D));  // the parent waits for its companion
    mood = A * 1.25f;
    a.setSpeed(p.speed * 3.f);
  } else if (D > threeQuarterRunningDistance) {
    velocity = T * threeQuarterRunningDistance;
    mood = A * 1.1f;
    a.setSpeed(3.f);
  } else if (D > halfRunningDistance) {
    velocity = T * halfRunningDistance;
    mood = A * 1.05f;
    a.setSpeed(2.f);
  } else {
    velocity = p.F + closestSide + T * rf;
    mood = A;
  }
  a.setDestination(destination + velocity);
  if (an) an->setFloat(kMoodArousal, mood);
}

}  // namespace Crowd
