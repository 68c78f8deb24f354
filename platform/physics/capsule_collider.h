#pragma once
#include "platform/math/math.h"
#include "platform/physics/collider.h"

namespace engine {

// A capsule along one axis of the object's space. `height` is the full length
// including both caps; below 2 × radius the capsule is a sphere.
class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(ColliderShape::Capsule) {}
  Vec3 center{0.f};
  float radius = 0.5f;
  float height = 2.f;
  int direction = 1;  // axis: 0 = x, 1 = y, 2 = z
};

}  // namespace engine
