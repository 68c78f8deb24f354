/*
 * Ties a collider's registration to its component life: enabling adds it to the world's
 * PhysicsSystem, while disabling, destroying or freeing it takes it out again. While registered,
 * entry_ leads to the body it moves with.
 */
#include "platform/physics/collider.h"

#include "platform/core/world.h"
#include "platform/physics/detail/entries.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_system.h"

namespace engine {

Collider::~Collider() {
  // Only when freed without its destruction calls; no calls from here.
  if (entry_) {
    if (PhysicsSystem* s = world().findSystem<PhysicsSystem>()) s->remove(*this, false);
  }
}

Rigidbody* Collider::attachedRigidbody() const {
  return entry_ && entry_->body ? entry_->body->component : nullptr;
}

void Collider::onEnable() { world().system<PhysicsSystem>().add(*this); }

void Collider::onDisable() {
  // Nothing to leave when the world has no physics system, so a null result is simply skipped.
  if (PhysicsSystem* s = world().findSystem<PhysicsSystem>()) s->remove(*this);
}

void Collider::onDestroy() { onDisable(); }

void MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> indices) {
  mesh_ = std::make_shared<const TriangleMeshData>(TriangleMeshData{std::move(vertices), std::move(indices)});
}

}  // namespace engine
