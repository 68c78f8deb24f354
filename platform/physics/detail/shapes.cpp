/*
 * Turns a collider's settings and world scale into a Bullet shape, then the placed shape into the
 * primitive and bounds that queries test. The entry's params must be filled before buildShape,
 * which also stores the scale and the terrain's size and height range. shapeOffset and
 * updateQueryGeometry read those stored values, and the latter also needs shapeWorld to be
 * current. Poses are worked out separately, by folding an object's local pose into its parents one
 * step at a time.
 */
#include "platform/physics/detail/shapes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log/log.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/physics/terrain.h"
#include "platform/physics/terrain_collider.h"

namespace engine::physics {
namespace {

// Smallest extent a shape is given, so degenerate sizes stay solvable (m).
constexpr float kMinExtent = 1e-4f;
// Bullet's default margin (m), shrunk for small boxes so they keep their size.
constexpr float kBoxMargin = 0.04f;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Out-of-range directions take the nearest axis: -1 becomes x, 7 becomes z.
int axisOf(int direction) { return std::clamp(direction, 0, 2); }

// The larger scale across the axis sets the radius, since a capsule stays round. With direction 1,
// radius 0.5 and scale (2, 3, 1), the larger of 1 and 2 gives a radius of 1.
float capsuleRadius(const ShapeParams& p, const Vec3& s) {
  const int k = axisOf(p.direction);
  const float other = std::max(std::fabs(s[(k + 1) % 3]), std::fabs(s[(k + 2) % 3]));
  return std::max(kMinExtent, std::fabs(p.radius) * other);
}

// The height includes both caps, so the radius is taken off. Height 2 at an axis scale of 3 gives
// 3 - 1 = 2 for a radius of 1. A capsule too short for its radius gets 0 and becomes a sphere.
float capsuleHalfLength(const ShapeParams& p, const Vec3& s) {
  const int k = axisOf(p.direction);
  return std::max(0.f, std::fabs(p.height * s[k]) * 0.5f - capsuleRadius(p, s));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Takes a pose from the parent's space to the space above it: scale, then rotate, then translate.
// Scales multiply axis by axis regardless of rotation, so a turned child under an uneven scale
// gets no shear.
void compose(Pose& acc, const Transform& parent) {
  acc.position = parent.localPosition() + parent.localRotation() * (parent.localScale() * acc.position);
  acc.rotation = parent.localRotation() * acc.rotation;
  acc.scale = parent.localScale() * acc.scale;
}

// The indices and vertices are checked before Bullet sees them, and a failed check leaves the
// entry untouched. The scale is baked into the vertices, so a new scale needs a rebuild.
bool buildMesh(ColliderEntry& c, const TriangleMeshData& data, const Vec3& scale) {
  const std::size_t nv = data.vertices.size();
  if (data.indices.empty() || data.indices.size() % 3 != 0) return false;
  for (int i : data.indices)
    if (i < 0 || static_cast<std::size_t>(i) >= nv) return false;
  for (const Vec3& v : data.vertices)
    if (!finite(v)) return false;
  auto mesh = std::make_unique<btTriangleMesh>(true, false);
  for (std::size_t t = 0; t < data.indices.size(); t += 3) {
    mesh->addTriangle(toBt(data.vertices[data.indices[t]] * scale),
                      toBt(data.vertices[data.indices[t + 1]] * scale),
                      toBt(data.vertices[data.indices[t + 2]] * scale));
  }
  // The Bullet shape keeps a pointer to the triangle mesh rather than a copy, so the entry must
  // own the mesh for as long as the shape lives.
  c.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
  c.mesh = std::move(mesh);
  return true;
}

bool buildTerrain(ColliderEntry& c, const TerrainData& data) {
  // Bullet reads the heights in place, so the entry holds its own copy, which must not be resized
  // while the shape exists.
  c.heights = data.heights();
  c.gridResolution = data.resolution();
  c.gridSize = data.size();
  const auto [lo, hi] = std::minmax_element(c.heights.begin(), c.heights.end());
  c.gridMin = *lo;
  c.gridMax = *hi;
  auto shape = std::make_unique<btHeightfieldTerrainShape>(c.gridResolution, c.gridResolution,
                                                           c.heights.data(), c.gridMin, c.gridMax, 1, false);
  // Samples sit on cell corners: 5 samples across 100 m make 4 cells of 25 m. The object's scale
  // plays no part here.
  const float cells = static_cast<float>(c.gridResolution - 1);
  shape->setLocalScaling(btVector3(c.gridSize.x / cells, 1.f, c.gridSize.y / cells));
  c.shape = std::move(shape);
  return true;
}

}  // namespace

bool isCompoundKind(ColliderShape s) {
  return s == ColliderShape::Box || s == ColliderShape::Sphere || s == ColliderShape::Capsule;
}

// The downcasts rely on shape() matching the collider's concrete class. The mesh or terrain is
// kept as a raw pointer, which does not keep the data alive.
ShapeParams paramsOf(const Collider& c) {
  ShapeParams p;
  p.shape = c.shape();
  switch (c.shape()) {
    case ColliderShape::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      p.center = b.center;
      p.size = b.size;
      break;
    }
    case ColliderShape::Sphere: {
      const auto& s = static_cast<const SphereCollider&>(c);
      p.center = s.center;
      p.radius = s.radius;
      break;
    }
    case ColliderShape::Capsule: {
      const auto& k = static_cast<const CapsuleCollider&>(c);
      p.center = k.center;
      p.radius = k.radius;
      p.height = k.height;
      p.direction = k.direction;
      break;
    }
    case ColliderShape::Mesh: p.data = static_cast<const MeshCollider&>(c).mesh().get(); break;
    case ColliderShape::Terrain: {
      const TerrainData* d = static_cast<const TerrainCollider&>(c).data();
      p.data = d;
      p.dataVersion = d ? d->version() : 0;
      break;
    }
  }
  return p;
}

bool buildShape(ColliderEntry& c, const Vec3& scale) {
  // The shape goes first because it may still point into the mesh or heights released after it.
  c.shape.reset();
  c.mesh.reset();
  c.heights.clear();
  c.shapeScale = scale;
  const ShapeParams& p = c.params;
  const std::string& name = c.collider->gameObject().name();
  if (!finite(scale) || !finite(p.center) || !finite(p.size) || !std::isfinite(p.radius) ||
      !std::isfinite(p.height)) {
    Debug::error("collider on \"" + name + "\" has a size or scale that is not a number; it has no shape");
    return false;
  }
  switch (p.shape) {
    case ColliderShape::Box: {
      const Vec3 half = glm::max(glm::abs(p.size * scale) * 0.5f, Vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(toBt(half));
      // With a smallest half extent of 0.1 the margin is 0.025; from 0.16 upwards it is the full
      // 0.04.
      box->setMargin(std::min(kBoxMargin, 0.25f * std::min({half.x, half.y, half.z})));
      c.shape = std::move(box);
      break;
    }
    case ColliderShape::Sphere: {
      // A sphere cannot stretch, so the largest axis scale applies to it whole.
      const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
      c.shape = std::make_unique<btSphereShape>(std::max(kMinExtent, std::fabs(p.radius) * s));
      break;
    }
    case ColliderShape::Capsule: {
      const float r = capsuleRadius(p, scale);
      // Bullet's capsules take the distance between the cap centres, not the full height.
      const float len = 2.f * capsuleHalfLength(p, scale);
      switch (axisOf(p.direction)) {
        case 0: c.shape = std::make_unique<btCapsuleShapeX>(r, len); break;
        case 1: c.shape = std::make_unique<btCapsuleShape>(r, len); break;
        default: c.shape = std::make_unique<btCapsuleShapeZ>(r, len); break;
      }
      break;
    }
    case ColliderShape::Mesh: {
      const auto* data = static_cast<const TriangleMeshData*>(p.data);
      if (!data) return false;  // no mesh given yet: nothing to collide with, nothing to report
      if (!buildMesh(c, *data, scale)) {
        Debug::error("mesh collider on \"" + name + "\" has unusable triangles; it has no shape");
        return false;
      }
      break;
    }
    case ColliderShape::Terrain: {
      const auto* data = static_cast<const TerrainData*>(p.data);
      if (!data) return false;
      buildTerrain(c, *data);
      break;
    }
  }
  // Leads from the Bullet shape back to its entry, so the entry must not change address while the
  // shape lives.
  c.shape->setUserPointer(&c);
  return true;
}

// Bullet centres a height field on its grid and on the middle of its height range. A 100 by 60
// terrain with heights from 2 to 10 is shifted by (50, 6, 30), which puts the grid's corner at the
// object's origin and heights at their true level.
Vec3 shapeOffset(const ColliderEntry& c) {
  if (c.params.shape == ColliderShape::Mesh) return Vec3(0.f);
  if (c.params.shape == ColliderShape::Terrain)
    return {c.gridSize.x * 0.5f, (c.gridMin + c.gridMax) * 0.5f, c.gridSize.y * 0.5f};
  return c.params.center * c.shapeScale;
}

void updateQueryGeometry(ColliderEntry& c) {
  if (!c.shape) {
    c.isPrimitive = false;
    c.bounds = {};
    return;
  }
  const Vec3 origin = toVec3(c.shapeWorld.getOrigin());
  const Quat rotation = toQuat(c.shapeWorld.getRotation());
  Primitive& q = c.primitive;
  c.isPrimitive = true;
  switch (c.params.shape) {
    case ColliderShape::Box:
      q.kind = Primitive::Kind::Box;
      q.center = origin;
      q.rotation = rotation;
      // Must stay the same formula as in buildShape, or queries and simulation would see different
      // boxes.
      q.halfExtents = glm::max(glm::abs(c.params.size * c.shapeScale) * 0.5f, Vec3(kMinExtent));
      break;
    case ColliderShape::Sphere:
      q.kind = Primitive::Kind::Capsule;
      q.a = q.b = origin;
      q.radius = static_cast<btSphereShape*>(c.shape.get())->getRadius();
      break;
    case ColliderShape::Capsule: {
      Vec3 axis(0.f);
      axis[axisOf(c.params.direction)] = 1.f;
      const Vec3 h = rotation * axis * capsuleHalfLength(c.params, c.shapeScale);
      q.kind = Primitive::Kind::Capsule;
      q.a = origin - h;
      q.b = origin + h;
      q.radius = capsuleRadius(c.params, c.shapeScale);
      break;
    }
    // Meshes and terrain have no primitive form, so their bounds come from Bullet and the flag
    // marks the primitive as not valid for them.
    default: {
      c.isPrimitive = false;
      btVector3 lo, hi;
      c.shape->getAabb(c.shapeWorld, lo, hi);
      c.bounds = {toVec3(lo), toVec3(hi)};
      return;
    }
  }
  c.bounds = boundsOf(q);
}

Pose worldPose(const GameObject& g, std::uint64_t* ancestry) {
  const Transform& t = g.transform();
  Pose p{t.localPosition(), t.localRotation(), t.localScale()};
  // Mixing is order-dependent and starts with the object itself, then its parents from the nearest
  // up.
  std::uint64_t sig = mix(0, g.creationIndex());
  for (const Transform* a = t.parent(); a; a = a->parent()) {
    compose(p, *a);
    sig = mix(sig, a->gameObject().creationIndex());
  }
  if (ancestry) *ancestry = sig;
  return p;
}

bool poseIn(const GameObject& g, const GameObject& ancestor, Pose& out) {
  const Transform& t = g.transform();
  Pose p{t.localPosition(), t.localRotation(), t.localScale()};
  for (const Transform* a = t.parent(); a; a = a->parent()) {
    // Tested before composing, so the ancestor's own pose stays out of the result. The walk starts
    // at the parent, so an object is not its own ancestor, and out is written only on success.
    if (&a->gameObject() == &ancestor) {
      out = p;
      return true;
    }
    compose(p, *a);
  }
  return false;
}

}  // namespace engine::physics
