#pragma once
// The exact tests behind the queries: a moving sphere (radius 0: a ray)
// against the primitives and against single triangles, and closest points.
// Everything is in world space; directions are unit vectors.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::physics {

struct Aabb {
  Vec3 min{0.f};
  Vec3 max{0.f};
  bool overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// A box, or a capsule (a sphere is a capsule whose ends meet).
struct Primitive {
  enum class Kind : std::uint8_t { Box, Capsule };
  Kind kind = Kind::Capsule;
  Vec3 center{0.f};  // box
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  Vec3 halfExtents{0.f};
  Vec3 a{0.f}, b{0.f};  // capsule segment
  float radius = 0.f;
};

struct SweepHit {
  float distance = 0.f;
  Vec3 point{0.f};   // on the shape's surface
  Vec3 normal{0.f};  // away from the shape
};

// A ray (radius 0) that starts inside or on a shape does not hit it. A sphere
// that overlaps the shape at the start hits at distance 0, at the shape point
// closest to the start (or the start itself when its centre is inside).
bool sweep(const Primitive& shape, const Vec3& origin, const Vec3& dir, float maxDistance, float radius,
           SweepHit& hit);
// Both faces of the triangle count.
bool sweepTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin, const Vec3& dir,
                   float maxDistance, float radius, SweepHit& hit);

Vec3 closestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b);
Vec3 closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// Closest point of the solid shape (the point itself when inside).
Vec3 closestPoint(const Primitive& shape, const Vec3& p);
bool overlapsSphere(const Primitive& shape, const Vec3& center, float radius);

Aabb boundsOf(const Primitive& shape);

}  // namespace engine::physics
