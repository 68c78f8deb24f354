#pragma once
// The physics world of one scene, on Bullet: created by the first collider or
// body that is enabled, so a scene without physics pays nothing. Reached with
// world.system<PhysicsSystem>(); Physics' static calls go to the current
// world's one.
//
// One physics step (fixedStep, after the components' physics-step calls):
//   1. settings      gravity and the layer matrix, when they changed
//   2. bodies        configuration edits; kinematic bodies follow their
//                    transform, dynamic ones whose transform was moved are placed there
//   3. colliders     configuration edits, re-parenting, poses of the rest
//   4. simulate      one Bullet step of dt
//   5. write back    dynamic bodies' poses to their transforms
//   6. contacts      touching pairs from Bullet's manifolds, compared with the
//                    last step's: trigger enter / stay / exit, collision enter
//
// A kinematic body does not push a dynamic body heavier than itself (its
// mass counts for that alone): its capsules and spheres stop at such a body
// and slide along it, step out of it when it rolled into them, and its transform
// is set where they ended. Lighter dynamic bodies it pushes aside. Moves of
// more than kMaxHeldMove in one sync are placements and are not held back.
//
// Pairs: two colliders meet when their layers meet and, for a trigger, at
// least one of them moves with a body, or, for two solid colliders, at least
// one moves with a dynamic body. Colliders of one body never meet each other.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/physics.h"

class btDiscreteDynamicsWorld;

namespace engine {

class Collider;
class Rigidbody;

namespace physics {
struct BodyEntry;
struct ColliderEntry;
struct Pose;
struct Runtime;
class Contacts;
}  // namespace physics

class PhysicsSystem : public WorldSystem {
 public:
  static constexpr float kMaxHeldMove = 2.f;  // m

  explicit PhysicsSystem(World& world);
  ~PhysicsSystem() override;

  void fixedStep(float dt) override;

  bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, LayerMask mask,
               QueryTriggerInteraction triggers);
  int raycastAll(const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& results,
                 float maxDistance, LayerMask mask, QueryTriggerInteraction triggers);
  int sphereCastAll(const Vec3& origin, float radius, const Vec3& direction, std::vector<RaycastHit>& results,
                    float maxDistance, LayerMask mask, QueryTriggerInteraction triggers);
  int overlapSphere(const Vec3& position, float radius, std::vector<Collider*>& results, LayerMask mask,
                    QueryTriggerInteraction triggers, bool firstOnly = false);
  // Steps 1-3 of a physics step, without simulating.
  void syncTransforms();
  // Components enabled since the last step or query take their place now:
  // joining waits for this so that fields set right after addComponent count.
  // Every step and query calls it first.
  void flushJoined();

  std::size_t colliderCount() const;
  std::size_t bodyCount() const;
  // Pairs touching after the last step (triggers and collisions).
  std::size_t touchingPairCount() const;
  // For engine packages built on Bullet (vehicles). Objects they add are not
  // colliders: queries and contact calls ignore them.
  btDiscreteDynamicsWorld& dynamicsWorld();

  // Called by the components.
  // Removal with deliverCalls false (a component's destructor) makes no calls.
  void add(Collider& c);
  void remove(Collider& c, bool deliverCalls = true);
  void add(Rigidbody& b);
  void placeBody(physics::BodyEntry& b);
  void remove(Rigidbody& b, bool reattachParts = true);

 private:
  friend class physics::Contacts;

  void applySettings();
  void syncBodies();
  void syncColliders();
  void writeBack();

  void syncBody(physics::BodyEntry& b);
  // Marks the kinematic bodies near a dynamic body heavier than them.
  void markNearHeavier();
  // The move of kinematic body b from `from` to `to` cut short where its
  // round parts would enter a heavier dynamic body, and out of one they are
  // in already; true when it was changed.
  bool holdBack(const physics::BodyEntry& b, const physics::Pose& from, physics::Pose& to);
  void syncCollider(physics::ColliderEntry& c);
  void applyBodySettings(physics::BodyEntry& b, bool force);
  void rebuildBody(physics::BodyEntry& b);
  void refreshBodyMasks(physics::BodyEntry& b);
  void attach(physics::ColliderEntry& c);
  void detach(physics::ColliderEntry& c);
  void reattachSubtree(GameObject& root);
  physics::BodyEntry* bodyFor(const Collider& c) const;
  void placeCollider(physics::ColliderEntry& c);
  // Query geometry from c.shapeWorld, into the entry and its grid record.
  void refreshQuery(physics::ColliderEntry& c);
  void addObject(physics::ColliderEntry& c);
  void removeObject(physics::ColliderEntry& c);
  void addBodyToWorld(physics::BodyEntry& b);
  void removeBodyFromWorld(physics::BodyEntry& b);

  // Every collider whose bounds the swept sphere may touch, each once.
  template <class F>
  void visitAlong(const Vec3& origin, const Vec3& dir, float length, float radius, F&& f);

  World& world_;
  std::unique_ptr<physics::Runtime> rt_;
  std::vector<std::unique_ptr<physics::ColliderEntry>> colliders_;
  std::vector<std::unique_ptr<physics::BodyEntry>> bodies_;
  std::unique_ptr<physics::Contacts> contacts_;
  std::vector<Ref<Collider>> retriggered_;  // scratch of syncColliders
  std::vector<Ref<Collider>> joinedColliders_;
  std::vector<Ref<Rigidbody>> joinedBodies_;
  std::uint32_t nextSerial_ = 1;
  std::uint64_t settingsVersion_ = 0;
  std::uint64_t syncIndex_ = 0;
  float lastDt_ = 0.02f;
};

}  // namespace engine
