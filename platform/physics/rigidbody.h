#pragma once
// A rigid body: the colliders on its object and its children (down to the
// next body) move with it as one. Dynamic bodies are moved by the physics
// world and write their pose back to the transform after each physics step;
// kinematic bodies follow their transform and push dynamic bodies aside.
//
// The fields are configuration read at every physics step, so they may be set
// at any time. The body's centre of mass is its object's origin.
#include <cstdint>

#include "platform/core/component.h"
#include "platform/math/math.h"

class btRigidBody;

namespace engine {

class PhysicsSystem;

namespace physics {
struct BodyEntry;
}

enum class CollisionDetectionMode : std::uint8_t {
  Discrete,
  Continuous,
  ContinuousDynamic,
  ContinuousSpeculative
};

// Axes held still; positions and rotations about the world axes.
enum class RigidbodyConstraints : std::uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6),
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}
constexpr bool hasConstraint(RigidbodyConstraints set, RigidbodyConstraints c) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(c)) != 0;
}

enum class ForceMode : std::uint8_t {
  Force,           // N, over the next physics step
  Acceleration,    // m/s², over the next physics step, whatever the mass
  Impulse,         // N·s, at once
  VelocityChange,  // m/s, at once, whatever the mass
};

class Rigidbody : public Component {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody& o);
  ~Rigidbody() override;

  float mass = 1.f;           // kg; kept above a small minimum for dynamic bodies
  float drag = 0.f;           // 1/s, slows linear motion
  float angularDrag = 0.05f;  // 1/s, slows rotation
  bool useGravity = true;
  bool isKinematic = false;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;

  // World-space velocities (m/s, rad/s). A kinematic body reports the motion
  // its transform made over the last physics step.
  Vec3 velocity() const;
  void setVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(const Vec3& w);
  void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  bool isInPhysicsWorld() const { return entry_ != nullptr; }
  // For engine packages built on Bullet (vehicles); nullptr while not registered.
  btRigidBody* bulletBody() const;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class PhysicsSystem;
  physics::BodyEntry* entry_ = nullptr;
  // Velocities given before the body joined the world.
  Vec3 pendingVelocity_{0.f};
  Vec3 pendingAngularVelocity_{0.f};
};

}  // namespace engine
