#pragma once
#include "platform/math/math.h"
#include "platform/physics/collider.h"

namespace engine {

// A box in the object's space, scaled with the object.
class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(ColliderShape::Box) {}
  Vec3 center{0.f};
  Vec3 size{1.f};  // full edge lengths
};

}  // namespace engine
