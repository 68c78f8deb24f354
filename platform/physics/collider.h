#pragma once
// Colliders: the shapes of the physics world. A collider moves with the
// nearest enabled rigid body on its own object or a parent; without one it
// is static, and a static collider still follows its transform (poses are
// compared at every physics step). Its configuration fields may be edited at
// any time; the physics world applies the change at its next step.
//
// Trigger and collision calls go to the collider's own scene object and, when
// the collider belongs to a rigid body on a parent, also to the body's object.
#include <cstdint>

#include "platform/core/component.h"

namespace engine {

class Rigidbody;
class PhysicsSystem;

namespace physics {
struct ColliderEntry;
}

enum class ColliderShape : std::uint8_t { Box, Sphere, Capsule, Mesh, Terrain };

class Collider : public Component {
 public:
  // A trigger reports what enters, stays in and leaves it, and stops nothing.
  bool isTrigger = false;

  ColliderShape shape() const { return shape_; }
  // The body this collider moves with, or nullptr when it is static.
  Rigidbody* attachedRigidbody() const;
  // Registered with the world's physics (enabled on an active object).
  bool isInPhysicsWorld() const { return entry_ != nullptr; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 protected:
  explicit Collider(ColliderShape shape) : shape_(shape) {}
  // A clone keeps the configuration, not the registration.
  Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), shape_(o.shape_) {}
  ~Collider() override;

 private:
  friend class PhysicsSystem;
  ColliderShape shape_;
  physics::ColliderEntry* entry_ = nullptr;
};

}  // namespace engine
