/*
 * Keeps an agent's settings and passes its movement calls on to the NavigationSystem it is enabled
 * in. The link is system_, which is null while the agent is disabled: commands then do nothing or
 * return false, and getters fall back to the transform, zero or an invalid path. Setters store
 * into config_ first and push to the system afterwards, so values set while disabled are kept in
 * the component.
 */
#include "platform/nav/nav_mesh_agent.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/nav/navigation_system.h"

namespace engine {

// Only config_ is taken over. The system pointer, list and crowd indices, route and destination
// start at their defaults, since two agents sharing one crowd slot would both steer it.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& other) : Component(other), config_(other.config_) {}

// Disabling, destroying and destruction can follow one another, so all three test system_ before
// they deregister. The system must not be left with a pointer to a dead agent.
NavMeshAgent::~NavMeshAgent() {
  if (system_) system_->disable(*this);
}

void NavMeshAgent::onEnable() { world().system<NavigationSystem>().enable(*this); }

void NavMeshAgent::onDisable() {
  if (system_) system_->disable(*this);
}

void NavMeshAgent::onDestroy() {
  if (system_) system_->disable(*this);
}

bool NavMeshAgent::setDestination(const Vec3& target) {
  return system_ && system_->setDestination(*this, target);
}
bool NavMeshAgent::replan() { return system_ && system_->replan(*this); }
Vec3 NavMeshAgent::destination() const { return destination_; }
void NavMeshAgent::resetPath() {
  if (system_) system_->resetPath(*this);
}
bool NavMeshAgent::warp(const Vec3& position) { return system_ && system_->warp(*this, position); }

void NavMeshAgent::setStopped(bool stopped) {
  config_.stopped = stopped;
  pushParams();
}

Vec3 NavMeshAgent::nextPosition() const {
  return system_ ? system_->nextPosition(*this) : transform().position();
}
void NavMeshAgent::setNextPosition(const Vec3& position) {
  if (system_) system_->setNextPosition(*this, position);
}
// The old flag is tested before it is overwritten, so only a change from off to on refreshes
// lastWritten_. If the body went from x = 3 to x = 5 while updates were off, lastWritten_ becomes
// 5 and those 2 m do not look like an outside move.
void NavMeshAgent::setUpdatePosition(bool on) {
  if (on && !config_.updatePosition) lastWritten_ = transform().position();  // not a move by someone else
  config_.updatePosition = on;
}
Vec3 NavMeshAgent::velocity() const { return system_ ? system_->velocity(*this) : Vec3(0.f); }
void NavMeshAgent::setVelocity(const Vec3& v) {
  if (system_) system_->setVelocity(*this, v);
}
Vec3 NavMeshAgent::desiredVelocity() const { return system_ ? system_->desiredVelocity(*this) : Vec3(0.f); }
Vec3 NavMeshAgent::steeringTarget() const {
  return system_ ? system_->steeringTarget(*this) : transform().position();
}
float NavMeshAgent::remainingDistance() const { return system_ ? system_->remainingDistance(*this) : 0.f; }
bool NavMeshAgent::hasPath() const { return system_ && system_->hasPath(*this); }
bool NavMeshAgent::pathPending() const { return system_ && system_->pathPending(*this); }
// hasPath comes first because route_.partial says something only about an existing path; its
// default of false would otherwise read as Complete.
NavMeshPathStatus NavMeshAgent::pathStatus() const {
  if (!hasPath()) return NavMeshPathStatus::Invalid;
  return route_.partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
}
Vec3 NavMeshAgent::pathEndPosition() const {
  return system_ ? system_->pathEndPosition(*this) : transform().position();
}
bool NavMeshAgent::isOnNavMesh() const { return system_ && system_->isOnNavMesh(*this); }
bool NavMeshAgent::isOnOffMeshLink() const { return system_ && system_->isOnOffMeshLink(*this); }
bool NavMeshAgent::findClosestEdge(NavMeshHit& hit) const {
  if (system_) return system_->findClosestEdge(*this, hit);
  hit = NavMeshHit{};
  return false;
}

// A disabled agent still gets an answer, from the search of the current world's mesh; only the
// shortcut through its own polygon is lost.
bool NavMeshAgent::samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance,
                                  int areaMask) const {
  if (system_) return system_->samplePosition(*this, source, hit, maxDistance, areaMask);
  return NavMesh::samplePosition(source, hit, maxDistance, areaMask);
}

// Negative speeds become 0. NaN does too, because std::max returns its first argument when the
// comparison fails; keep the constant first.
void NavMeshAgent::setSpeed(float v) {
  config_.speed = std::max(0.f, v);
  pushParams();
}
void NavMeshAgent::setAcceleration(float v) {
  config_.acceleration = std::max(0.f, v);
  pushParams();
}
// The floor of 0.01 m keeps the radius above zero: 0, -1 and NaN all end up as 0.01.
void NavMeshAgent::setRadius(float v) {
  config_.radius = std::max(0.01f, v);
  pushParams();
}
void NavMeshAgent::setHeight(float v) {
  config_.height = std::max(0.01f, v);
  pushParams();
}
void NavMeshAgent::setObstacleAvoidanceType(ObstacleAvoidanceType t) {
  config_.avoidance = t;
  pushParams();
}
// Clamped to 0..99, so 150 is stored as 99. Nothing is pushed, as the crowd does not use the
// priority.
void NavMeshAgent::setAvoidancePriority(int p) { config_.avoidancePriority = std::clamp(p, 0, 99); }
void NavMeshAgent::setAreaMask(int mask) {
  config_.areaMask = mask;
  pushParams();
}

// Setting the same id again returns early, which spares the agent from being taken off the mesh
// and placed anew.
void NavMeshAgent::setAgentTypeID(int id) {
  if (id == config_.agentTypeID) return;
  config_.agentTypeID = id;
  if (!system_) return;
  // The agent moves to the mesh of its new type (only type 0 has one).
  const Vec3 at = nextPosition() - kUp * config_.baseOffset;
  // The point had to be read before this call, while the agent still has its simulated position.
  // The base offset is taken off because nextPosition includes it: with an offset of 0.1, a height
  // of 5.1 becomes 5.0 on the mesh.
  system_->unplace(*this);
  system_->place(*this, at);
}

void NavMeshAgent::pushParams() {
  if (system_) system_->updateParams(*this);
}

}  // namespace engine
