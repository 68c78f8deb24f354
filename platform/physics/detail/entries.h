#pragma once
// The physics world's own record of each registered collider and body. Hot
// per-step data (poses, flags) sits beside the Bullet objects; the components
// keep only a pointer to their entry.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/layers.h"
#include "platform/physics/collider.h"
#include "platform/physics/detail/bullet.h"
#include "platform/physics/detail/geometry.h"
#include "platform/physics/rigidbody.h"

namespace engine::physics {

struct BodyEntry;

// What the pair filter and the contact pass read through a Bullet object's
// user pointer.
struct ObjectInfo {
  enum class Type : std::uint8_t { Collider, Body };
  explicit ObjectInfo(Type t) : type(t) {}
  Type type;
  bool trigger = false;
  bool dynamic = false;       // a dynamic body
  BodyEntry* body = nullptr;  // the body it moves with (itself for a body)
  LayerMask layers = 0;       // layers of the colliders it carries
  LayerMask meets = 0;        // layers those colliders meet
};

// World pose of a scene object, scale included.
struct Pose {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  Vec3 scale{1.f};
  friend bool operator==(const Pose&, const Pose&) = default;
};

// The shape-defining configuration of a collider, compared every step.
struct ShapeParams {
  ColliderShape shape = ColliderShape::Box;
  Vec3 center{0.f};
  Vec3 size{0.f};
  float radius = 0.f;
  float height = 0.f;
  int direction = 1;
  const void* data = nullptr;  // mesh or terrain data
  std::uint64_t dataVersion = 0;
  friend bool operator==(const ShapeParams&, const ShapeParams&) = default;
};

struct ColliderEntry : ObjectInfo {
  ColliderEntry() : ObjectInfo(Type::Collider) {}
  Collider* collider = nullptr;
  std::uint32_t serial = 0;  // registration order: the stable key of pairs and hits
  std::size_t index = 0;     // in the system's list
  bool pending = true;       // joined, not yet placed (see PhysicsSystem::flushJoined)
  int layer = 0;
  bool appliedTrigger = false;
  ShapeParams params;
  Pose pose;                   // the object's pose at the last sync
  std::uint64_t ancestry = 0;  // signature of the parent chain at the last sync

  // A solid box, sphere or capsule of a body is a child of the body's
  // compound shape; every other collider has a Bullet object of its own.
  bool member = false;
  int childIndex = -1;
  btTransform local = btTransform::getIdentity();  // in the body's frame, members only

  std::unique_ptr<btCollisionShape> shape;  // nullptr when the configuration is unusable
  std::unique_ptr<btTriangleMesh> mesh;
  std::vector<float> heights;          // the height field's own copy
  int gridResolution = 0;              // height field samples per side
  Vec2 gridSize{0.f};                  // height field extent (m, x and z)
  float gridMin = 0.f, gridMax = 0.f;  // height field range (m)
  Vec3 shapeScale{1.f};                // the scale the shape was built for
  std::unique_ptr<btCollisionObject> object;

  // Query geometry, in world space, as of the last sync.
  btTransform shapeWorld = btTransform::getIdentity();
  bool isPrimitive = false;
  Primitive primitive;
  Aabb bounds;
  static constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
  std::uint32_t gridRecord = kNoRecord;  // its record in the query grid, while it has a shape
};

struct BodySettings {
  float mass = 1.f;
  float drag = 0.f;
  float angularDrag = 0.f;
  bool useGravity = true;
  bool isKinematic = false;
  CollisionDetectionMode detection = CollisionDetectionMode::Discrete;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  friend bool operator==(const BodySettings&, const BodySettings&) = default;
};

struct BodyEntry : ObjectInfo {
  BodyEntry() : ObjectInfo(Type::Body) {}
  Rigidbody* component = nullptr;
  std::uint32_t serial = 0;
  std::size_t index = 0;
  BodySettings applied;
  Pose pose;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;  // the shape while it has no solid member
  std::vector<ColliderEntry*> members;  // compound children, in child order
  std::vector<ColliderEntry*> riders;   // its other colliders
  bool pending = true;                  // joined, not yet in Bullet's world
  // The sync that last found this kinematic body near a dynamic body heavier
  // than itself (see PhysicsSystem::holdBack).
  std::uint64_t nearHeavier = 0;
};

inline ObjectInfo* infoOf(const btCollisionObject* o) {
  return static_cast<ObjectInfo*>(o->getUserPointer());
}

}  // namespace engine::physics
