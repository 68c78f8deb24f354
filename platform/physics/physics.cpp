/*
 * Forwards physics queries to the PhysicsSystem of the current world and holds the settings that
 * all worlds share. Queries look the system up on each call and come back empty, false or zero
 * when there is none. Settings work the other way round: setters change one process-wide record,
 * and a change to gravity or the layer matrix raises a version number. Each PhysicsSystem compares
 * that number with its own copy at its next step or sync and then pulls the new values.
 */
#include "platform/physics/physics.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/physics/physics_system.h"

namespace engine {
namespace {

struct Settings {
  // Every layer starts out meeting every layer. The matrix stays symmetric: bit b of meets[a]
  // equals bit a of meets[b].
  std::array<LayerMask, Layers::kCount> meets = [] {
    std::array<LayerMask, Layers::kCount> m;
    m.fill(kAllLayers);
    return m;
  }();
  Vec3 gravity{0.f, -9.81f, 0.f};
  bool queriesHitTriggers = true;
  std::uint64_t version = 1;
};

// Built on first use, so it is ready even for calls made during static initialisation.
Settings& settings() {
  static Settings s;
  return s;
}

// Null when no world is current or when the world has no physics system, so callers test it first.
PhysicsSystem* current() {
  return World::hasCurrent() ? World::current().findSystem<PhysicsSystem>() : nullptr;
}

bool validLayer(int layer) { return layer >= 0 && layer < Layers::kCount; }

}  // namespace

bool Physics::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask mask, QueryTriggerInteraction triggers) {
  PhysicsSystem* s = current();
  return s && s->raycast(origin, direction, hit, maxDistance, mask, triggers);
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, LayerMask mask,
                      QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return raycast(origin, direction, hit, maxDistance, mask, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            LayerMask mask, QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  if (PhysicsSystem* s = current()) s->raycastAll(origin, direction, hits, maxDistance, mask, triggers);
  return hits;
}

std::vector<RaycastHit> Physics::sphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                                               float maxDistance, LayerMask mask,
                                               QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  sphereCastAll(origin, radius, direction, hits, maxDistance, mask, triggers);
  return hits;
}

int Physics::sphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                           std::vector<RaycastHit>& results, float maxDistance, LayerMask mask,
                           QueryTriggerInteraction triggers) {
  // Cleared before the lookup, so without a physics system the caller doesn't keep hits from an
  // earlier call.
  results.clear();
  PhysicsSystem* s = current();
  return s ? s->sphereCastAll(origin, radius, direction, results, maxDistance, mask, triggers) : 0;
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& position, float radius, LayerMask mask,
                                              QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  if (PhysicsSystem* s = current()) s->overlapSphere(position, radius, out, mask, triggers);
  return out;
}

bool Physics::checkSphere(const Vec3& position, float radius, LayerMask mask,
                          QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  PhysicsSystem* s = current();
  return s && s->overlapSphere(position, radius, out, mask, triggers, true) > 0;
}

void Physics::syncTransforms() {
  if (PhysicsSystem* s = current()) s->syncTransforms();
}

// Both halves of the matrix change together: ignoring 3 and 5 clears bit 5 of meets[3] and bit 3
// of meets[5].
void Physics::ignoreLayerCollision(int a, int b, bool ignore) {
  if (!validLayer(a) || !validLayer(b)) {
    Debug::error("ignoreLayerCollision: layers must be 0 to 31, got " + std::to_string(a) + " and " +
                 std::to_string(b));
    return;
  }
  Settings& s = settings();
  if (ignore) {
    s.meets[a] &= ~Layers::bit(b);
    s.meets[b] &= ~Layers::bit(a);
  } else {
    s.meets[a] |= Layers::bit(b);
    s.meets[b] |= Layers::bit(a);
  }
  // Raised even if the bits were already so; each system then re-adds its objects to Bullet, which
  // is costly if done every frame.
  ++s.version;
}

bool Physics::getIgnoreLayerCollision(int a, int b) {
  // A bad layer counts as ignored, in line with the empty mask collisionMask gives it.
  if (!validLayer(a) || !validLayer(b)) return true;
  return (settings().meets[a] & Layers::bit(b)) == 0;
}

LayerMask Physics::collisionMask(int layer) { return validLayer(layer) ? settings().meets[layer] : 0u; }

Vec3 Physics::gravity() { return settings().gravity; }

void Physics::setGravity(const Vec3& g) {
  // One NaN or infinite component would spread through Bullet's integration into velocities and
  // positions.
  if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) {
    Debug::error("setGravity: the gravity must be finite; it is kept as it was");
    return;
  }
  settings().gravity = g;
  ++settings().version;
}

bool Physics::queriesHitTriggers() { return settings().queriesHitTriggers; }
// No version bump: systems copy only gravity and the matrix when it changes.
void Physics::setQueriesHitTriggers(bool hit) { settings().queriesHitTriggers = hit; }
std::uint64_t Physics::settingsVersion() { return settings().version; }

}  // namespace engine
