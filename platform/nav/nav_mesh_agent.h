#pragma once
// A character that plans paths on the navigation mesh and is steered by the
// crowd: the world's navigation system moves every agent in one pass per
// frame. The agent's simulated position (nextPosition) moves the transform
// only while updatePosition is on.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"
#include "platform/nav/nav_mesh.h"

namespace engine {

class NavigationSystem;

enum class ObstacleAvoidanceType : std::uint8_t { None, LowQuality, MediumQuality, GoodQuality, HighQuality };

class NavMeshAgent : public Component {
 public:
  NavMeshAgent() = default;
  // A clone copies the configuration only; it is placed on the mesh by itself.
  NavMeshAgent(const NavMeshAgent& other);
  ~NavMeshAgent() override;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Plans the path at once and hands it to the crowd; false when the agent
  // is not on the mesh or no mesh point lies near the target. The current
  // destination again, while its complete path is being followed, keeps
  // that path.
  bool setDestination(const Vec3& target);
  // Plans the path to the current destination anew from where the agent is.
  bool replan();
  Vec3 destination() const;
  void resetPath();
  // Moves the agent to the mesh point nearest position, dropping its path;
  // places an agent that was not on the mesh.
  bool warp(const Vec3& position);

  bool isStopped() const { return config_.stopped; }
  void setStopped(bool stopped);

  // Simulated position (with the base offset); setting it moves the agent
  // along the mesh towards the point, never off it.
  Vec3 nextPosition() const;
  void setNextPosition(const Vec3& position);
  bool updatePosition() const { return config_.updatePosition; }
  // Turned back on, the body is moved to the simulated position by the next pass.
  void setUpdatePosition(bool on);
  bool updateRotation() const { return config_.updateRotation; }
  void setUpdateRotation(bool on) { config_.updateRotation = on; }
  bool updateUpAxis() const { return config_.updateUpAxis; }
  void setUpdateUpAxis(bool on) { config_.updateUpAxis = on; }

  Vec3 velocity() const;
  // Overrides the current velocity (capped at speed); acceleration then
  // steers it back towards the path.
  void setVelocity(const Vec3& v);
  Vec3 desiredVelocity() const;
  Vec3 steeringTarget() const;
  float remainingDistance() const;
  bool hasPath() const;
  bool pathPending() const;
  NavMeshPathStatus pathStatus() const;
  Vec3 pathEndPosition() const;
  bool isOnNavMesh() const;
  bool isOnOffMeshLink() const;
  bool findClosestEdge(NavMeshHit& hit) const;
  // NavMesh::samplePosition, answered first from the polygon the agent
  // stands on: a point over it needs no search of the mesh (a character's
  // body beside its own agent, every frame).
  bool samplePosition(const Vec3& source, NavMeshHit& hit, float maxDistance, int areaMask = kAllAreas) const;

  float speed() const { return config_.speed; }
  void setSpeed(float v);
  float acceleration() const { return config_.acceleration; }
  void setAcceleration(float v);
  float angularSpeed() const { return config_.angularSpeed; }
  void setAngularSpeed(float v) { config_.angularSpeed = v < 0.f ? 0.f : v; }
  float radius() const { return config_.radius; }
  void setRadius(float v);
  float height() const { return config_.height; }
  void setHeight(float v);
  float baseOffset() const { return config_.baseOffset; }
  void setBaseOffset(float v) { config_.baseOffset = v; }
  float stoppingDistance() const { return config_.stoppingDistance; }
  void setStoppingDistance(float v) { config_.stoppingDistance = v < 0.f ? 0.f : v; }
  bool autoBraking() const { return config_.autoBraking; }
  void setAutoBraking(bool on) { config_.autoBraking = on; }
  bool autoRepath() const { return config_.autoRepath; }
  void setAutoRepath(bool on) { config_.autoRepath = on; }
  ObstacleAvoidanceType obstacleAvoidanceType() const { return config_.avoidance; }
  void setObstacleAvoidanceType(ObstacleAvoidanceType t);
  int avoidancePriority() const { return config_.avoidancePriority; }
  void setAvoidancePriority(int p);
  int areaMask() const { return config_.areaMask; }
  void setAreaMask(int mask);
  int agentTypeID() const { return config_.agentTypeID; }
  void setAgentTypeID(int id);

 private:
  friend class NavigationSystem;

  struct Config {
    float speed = 3.5f;            // m/s
    float acceleration = 8.f;      // m/s²
    float angularSpeed = 120.f;    // degrees/s, for rotation updates
    float radius = 0.5f;           // m
    float height = 2.f;            // m
    float baseOffset = 0.f;        // m from the mesh surface up to the transform
    float stoppingDistance = 0.f;  // m; the agent halts this close to the end of its path
    ObstacleAvoidanceType avoidance = ObstacleAvoidanceType::HighQuality;
    int avoidancePriority = 50;  // 0..99; kept for callers, the crowd's avoidance is symmetric
    int areaMask = kAllAreas;
    int agentTypeID = 0;
    bool stopped = false;
    bool updatePosition = true;
    bool updateRotation = true;
    bool updateUpAxis = true;
    bool autoBraking = true;  // the crowd always brakes on the last metre of a path
    bool autoRepath = true;   // re-plans after a mesh rebuild
  };

  // The planned path beyond what the crowd's corridor holds (it takes 255
  // polygons), and the cached length of the path past the crowd's corners.
  struct Route {
    std::vector<std::uint32_t> rest;  // polygons still to be handed to the corridor
    std::size_t restBegin = 0;
    float restLength = 0.f;           // m, from the corridor's end to the path's end
    std::uint32_t lastInstalled = 0;  // the corridor's last polygon as we installed it
    Vec3 end{0.f};                    // where the path ends, on the mesh
    bool partial = false;
    bool active = false;
    // remainingDistance beyond the last corner, valid for that corner
    mutable Vec3 tailFrom{0.f};
    mutable std::uint32_t tailPoly = 0;
    mutable float tailLength = -1.f;
  };

  void pushParams();

  Config config_;
  Route route_;
  Vec3 destination_{0.f};
  NavigationSystem* system_ = nullptr;  // set while enabled
  int listIndex_ = -1;                  // in the system's list of enabled agents
  int crowdIndex_ = -1;                 // -1 while not on a mesh
  Vec3 lastWritten_{0.f};               // transform position written by the last pass
};

}  // namespace engine
