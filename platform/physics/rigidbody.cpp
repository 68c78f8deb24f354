/*
 * Connects the component to its Bullet body, which PhysicsSystem owns and entry_ points to while
 * the component is registered. Enabling hands it to the system; disabling, destroying or
 * destructing takes it out. Until entry_ is set, velocities are kept in the pending fields, while
 * forces and torques are dropped. Afterwards calls act directly on the Bullet body and wake it,
 * except that a kinematic body ignores them.
 */
#include "platform/physics/rigidbody.h"

#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/physics/detail/entries.h"
#include "platform/physics/physics_system.h"

namespace engine {

using physics::toBt;
using physics::toVec3;

// Copies the configuration only. entry_ stays null, since sharing it would let the copy's
// destructor remove the original's registration.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass(o.mass),
      drag(o.drag),
      angularDrag(o.angularDrag),
      useGravity(o.useGravity),
      isKinematic(o.isKinematic),
      collisionDetectionMode(o.collisionDetectionMode),
      constraints(o.constraints) {}

Rigidbody::~Rigidbody() {
  if (entry_) {
    // findSystem does not create a physics world during teardown, as system could.
    if (PhysicsSystem* s = world().findSystem<PhysicsSystem>()) s->remove(*this, false);
  }
}

void Rigidbody::onEnable() { world().system<PhysicsSystem>().add(*this); }

void Rigidbody::onDisable() {
  if (PhysicsSystem* s = world().findSystem<PhysicsSystem>()) s->remove(*this);
}

void Rigidbody::onDestroy() { onDisable(); }

btRigidBody* Rigidbody::bulletBody() const { return entry_ ? entry_->rb.get() : nullptr; }

Vec3 Rigidbody::velocity() const {
  return entry_ ? toVec3(entry_->rb->getLinearVelocity()) : pendingVelocity_;
}

Vec3 Rigidbody::angularVelocity() const {
  return entry_ ? toVec3(entry_->rb->getAngularVelocity()) : pendingAngularVelocity_;
}

// Frozen axes stay still whatever the velocity says.
void Rigidbody::setVelocity(const Vec3& v) {
  if (!entry_) {
    pendingVelocity_ = v;
    return;
  }
  // Reads the setting last applied to the Bullet body, not the public field, which may have been
  // edited since the last sync.
  if (entry_->applied.isKinematic) return;
  btRigidBody& rb = *entry_->rb;
  // With a linear factor of (1, 0, 1), a velocity of (3, 5, 0) becomes (3, 0, 0).
  rb.setLinearVelocity(toBt(v) * rb.getLinearFactor());
  rb.activate(true);
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
  if (!entry_) {
    pendingAngularVelocity_ = w;
    return;
  }
  if (entry_->applied.isKinematic) return;
  btRigidBody& rb = *entry_->rb;
  rb.setAngularVelocity(toBt(w) * rb.getAngularFactor());
  rb.activate(true);
}

void Rigidbody::addForce(const Vec3& force, ForceMode mode) {
  if (!entry_ || entry_->applied.isKinematic) return;
  btRigidBody& rb = *entry_->rb;
  const btVector3 f = toBt(force);
  switch (mode) {
    case ForceMode::Force: rb.applyCentralForce(f); break;
    // Bullet divides by mass again: 2 m/s² on 4 kg is applied as 8 N.
    case ForceMode::Acceleration: rb.applyCentralForce(f * entry_->applied.mass); break;
    case ForceMode::Impulse: rb.applyCentralImpulse(f); break;
    case ForceMode::VelocityChange:
      rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
      break;
  }
  rb.activate(true);
}

void Rigidbody::addTorque(const Vec3& torque, ForceMode mode) {
  if (!entry_ || entry_->applied.isKinematic) return;
  btRigidBody& rb = *entry_->rb;
  const btVector3 t = toBt(torque);
  switch (mode) {
    case ForceMode::Force: rb.applyTorque(t); break;
    case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
    // Angular acceleration over the coming step, and an instant change.
    case ForceMode::Acceleration:
      // Setting the velocity avoids needing the inertia: 10 rad/s² over a 0.02 s step adds 0.2
      // rad/s.
      rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor() * Time::fixedDeltaTime());
      break;
    case ForceMode::VelocityChange:
      rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
      break;
  }
  rb.activate(true);
}

}  // namespace engine
