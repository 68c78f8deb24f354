#pragma once
// The world's navigation: the walkable mesh built from the scene's geometry
// components, queries on it, and the crowd that moves every enabled
// NavMeshAgent in one pass per frame. Reached with world.system<NavigationSystem>();
// NavMesh's static calls go to the current world's one.
//
// One crowd holds at most kMaxAgents agents: DetourCrowd's proximity grid
// keeps four 16-bit entries per agent. Agents beyond that stay off the mesh
// with an error in the log.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/core/world.h"
#include "platform/nav/nav_build_settings.h"
#include "platform/nav/nav_mesh.h"

namespace engine {

class NavMeshAgent;

namespace nav {
struct Runtime;
struct SampleMemo;
}  // namespace nav

class NavigationSystem : public WorldSystem {
 public:
  static constexpr int kMaxAgents = 16383;

  explicit NavigationSystem(World& world);
  ~NavigationSystem() override;

  void frameStep(float dt) override;
  void sceneLoaded() override;

  bool build();
  bool hasMesh() const;
  int settingsCount() const { return hasMesh() ? 1 : 0; }
  NavMeshBuildSettings& buildSettings();
  const NavMeshBuildReport& lastBuild() const;
  // Agents on the mesh, and how many the crowd has room for before it grows.
  int agentCount() const;
  int crowdCapacity() const;
  // DetourCrowd's own update, sampling every agent's avoidance (the default),
  // or, off, the lean steering on the job pool that samples only where a
  // neighbour threatens or the agent has been turned off its way. The lean
  // one is cheaper; it is not the game's yet because the first car's level 6
  // (seed 7) is lost under it, held up by a citizen standing in the road.
  // The benchmarks and tests run both.
  void setReferenceSteering(bool on);
  bool referenceSteering() const;
  // Agents whose avoidance sampled velocities in the last frame (the
  // steering samples only where a neighbour threatens).
  int avoidanceSampled() const;

  bool samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance, int areaMask) const;
  bool findClosestEdge(const Vec3& source, NavMeshHit& hit, int areaMask) const;
  bool raycast(const Vec3& source, const Vec3& target, NavMeshHit& hit, int areaMask) const;
  bool calculatePath(const Vec3& source, const Vec3& target, int areaMask, NavMeshPath& path) const;
  bool isOnNavMesh(const Vec3& point, float maxVerticalDistance, int areaMask) const;

 private:
  friend class NavMeshAgent;

  void enable(NavMeshAgent& a);
  void disable(NavMeshAgent& a);
  bool place(NavMeshAgent& a, const Vec3& meshPoint);
  void unplace(NavMeshAgent& a);
  void updateParams(NavMeshAgent& a);
  bool setDestination(NavMeshAgent& a, const Vec3& target);
  bool replan(NavMeshAgent& a);
  void resetPath(NavMeshAgent& a);
  bool warp(NavMeshAgent& a, const Vec3& position);
  Vec3 nextPosition(const NavMeshAgent& a) const;
  void setNextPosition(NavMeshAgent& a, const Vec3& position);
  Vec3 velocity(const NavMeshAgent& a) const;
  void setVelocity(NavMeshAgent& a, const Vec3& v);
  Vec3 desiredVelocity(const NavMeshAgent& a) const;
  Vec3 steeringTarget(const NavMeshAgent& a) const;
  float remainingDistance(const NavMeshAgent& a) const;
  bool hasPath(const NavMeshAgent& a) const;
  bool pathPending(const NavMeshAgent& a) const;
  Vec3 pathEndPosition(const NavMeshAgent& a) const;
  bool isOnNavMesh(const NavMeshAgent& a) const;
  bool isOnOffMeshLink(const NavMeshAgent& a) const;
  bool findClosestEdge(const NavMeshAgent& a, NavMeshHit& hit) const;
  bool samplePosition(const NavMeshAgent& a, const Vec3& source, NavMeshHit& hit, float maxDistance,
                      int areaMask) const;
  bool searchMesh(const Vec3& source, NavMeshHit& hit, float maxDistance, int areaMask) const;
  bool samplePositionFrom(std::uint32_t firstPoly, const Vec3& source, NavMeshHit& hit, float maxDistance,
                          int areaMask, nav::SampleMemo& memo) const;
  bool searchFrom(std::uint32_t firstPoly, const Vec3& source, NavMeshHit& hit, float maxDistance,
                  int areaMask, nav::SampleMemo& memo) const;

  // The pass, in order.
  void prepareAgents();
  void moveCrowd(float dt);
  void publishAgents(float dt);

  bool plan(NavMeshAgent& a, const Vec3& target);
  void refillCorridor(NavMeshAgent& a);
  void followTransform(NavMeshAgent& a);

  World& world_;
  std::unique_ptr<nav::Runtime> rt_;
};

}  // namespace engine
