#pragma once
// Queries and settings of the physics world of the running scene. Queries see
// the colliders where the last physics step (or syncTransforms) put them; a
// collider enabled since then is seen where it was enabled. A scene without
// colliders has no physics world, and every query finds nothing.
#include <limits>
#include <vector>

#include "platform/core/layers.h"
#include "platform/math/math.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;

enum class QueryTriggerInteraction : std::uint8_t {
  UseGlobal,  // as Physics::queriesHitTriggers() says
  Ignore,
  Collide,
};

struct RaycastHit {
  Vec3 point{0.f};
  Vec3 normal{0.f};  // away from the surface hit
  float distance = 0.f;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the collider's own scene object
  Rigidbody* rigidbody = nullptr;    // the body the collider moves with, if any
};

class Physics {
 public:
  // Everything but "Ignore Raycast".
  static constexpr LayerMask kDefaultRaycastLayers = ~(1u << 2);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Longer queries are cut to this length (m).
  static constexpr float kMaxQueryDistance = 100000.f;

  // Nearest hit along the ray. A ray that starts inside a collider does not hit it.
  static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                      float maxDistance = kInfinity, LayerMask layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                      LayerMask layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // One hit per collider, nearest first.
  static std::vector<RaycastHit> raycastAll(
      const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
      LayerMask layerMask = kDefaultRaycastLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider the moving sphere touches, nearest first (ties in the order
  // the colliders joined the world). Colliders the sphere overlaps at the
  // start are hit at distance 0. The second form reuses `results` (cleared
  // first) and returns the count, so a caller casting every step allocates nothing.
  static std::vector<RaycastHit> sphereCastAll(
      const Vec3& origin, float radius, const Vec3& direction, float maxDistance = kInfinity,
      LayerMask layerMask = kDefaultRaycastLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static int sphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                           std::vector<RaycastHit>& results, float maxDistance = kInfinity,
                           LayerMask layerMask = kDefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Colliders touching or inside the sphere, in the order they joined the world.
  static std::vector<Collider*> overlapSphere(
      const Vec3& position, float radius, LayerMask layerMask = kAllLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool checkSphere(const Vec3& position, float radius, LayerMask layerMask = kDefaultRaycastLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Moves every collider to its transform now, as a physics step would.
  static void syncTransforms();

  // The collision matrix: whether colliders on two layers meet (contacts,
  // triggers). Process-wide, like the layer names. Queries use masks instead.
  static void ignoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool getIgnoreLayerCollision(int layer1, int layer2);
  // Layers that meet `layer`.
  static LayerMask collisionMask(int layer);

  static Vec3 gravity();
  static void setGravity(const Vec3& g);
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool hit);

  // Bumped by every change of the matrix or the gravity.
  static std::uint64_t settingsVersion();
};

}  // namespace engine
