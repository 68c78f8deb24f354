#pragma once
#include "platform/math/math.h"
#include "platform/physics/collider.h"

namespace engine {

// A sphere in the object's space; its radius grows with the largest scale axis.
class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(ColliderShape::Sphere) {}
  Vec3 center{0.f};
  float radius = 0.5f;
};

}  // namespace engine
