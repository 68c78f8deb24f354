// The queries of PhysicsSystem: Bullet's broadphase finds the candidates,
// our own exact tests (detail/geometry) decide, except for rays against
// triangle meshes and height fields, which Bullet's accelerated ray tests serve.
#include <algorithm>
#include <cmath>

#include "platform/physics/detail/entries.h"
#include "platform/physics/detail/runtime.h"
#include "platform/physics/physics_system.h"

namespace engine {

using physics::Aabb;
using physics::BodyEntry;
using physics::ColliderEntry;
using physics::ObjectInfo;
using physics::QueryRecord;
using physics::SweepHit;
using physics::toBt;
using physics::toVec3;

namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// UseGlobal is looked up on every call, so a change of the global setting counts from the next
// query. A value that is neither Collide nor UseGlobal leaves triggers out.
bool hitTriggers(QueryTriggerInteraction q) {
  return q == QueryTriggerInteraction::Collide ||
         (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers());
}

// Reads the record only: touching the entry or the component too would cost
// cache misses per candidate. Records exist for registered colliders with a shape.
bool accepts(const QueryRecord& r, LayerMask mask, bool triggers) {
  return (mask & Layers::bit(r.layer)) != 0 && (triggers || !r.trigger);
}

// Calls f with the record of each collider of a Bullet object (the solid parts of a body).
template <class F>
void forEachCollider(physics::QueryGrid& grid, const btCollisionObject* o, F& f) {
  // Objects without an info are not ours, such as those an engine package adds to the Bullet
  // world, and are passed over.
  const ObjectInfo* info = o ? physics::infoOf(o) : nullptr;
  if (!info) return;
  auto visit = [&](const ColliderEntry& c) {
    // A collider without a record has no query geometry yet or any more. Looking up kNoRecord in
    // the grid would be an invalid index.
    if (c.gridRecord != ColliderEntry::kNoRecord) f(grid.record(c.gridRecord));
  };
  if (info->type == ObjectInfo::Type::Collider) {
    visit(*static_cast<const ColliderEntry*>(info));
    return;
  }
  // A body is one object in the broadphase however many solid parts it has, so a single candidate
  // from Bullet can lead to several exact tests.
  for (const ColliderEntry* m : static_cast<const BodyEntry*>(info)->members) visit(*m);
}

template <class F>
struct RayVisitor : btBroadphaseRayCallback {
  RayVisitor(physics::QueryGrid& g, const Vec3& dir, float length, F& fn) : grid(g), f(fn) {
    for (int i = 0; i < 3; ++i) {
      // Bullet's tree walk multiplies by the inverse direction in its slab tests. An axis the ray
      // does not move along gets a huge value in place of a division by zero, and -0 takes this
      // branch too, so its sign stays 0.
      m_rayDirectionInverse[i] = dir[i] == 0.f ? btScalar(BT_LARGE_FLOAT) : 1.f / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.f;
    }
    // The walk measures along the ray in units of dir, so this is a distance in metres only while
    // dir has length 1.
    m_lambda_max = length;
  }
  bool process(const btBroadphaseProxy* p) override {
    forEachCollider(grid, static_cast<const btCollisionObject*>(p->m_clientObject), f);
    return true;
  }
  physics::QueryGrid& grid;
  F& f;
};

// Height field cells under a world box, as index ranges; false when none.
bool cellsUnder(const ColliderEntry& c, const Aabb& box, int& x0, int& x1, int& z0, int& z1) {
  // Only the position of the pose is used: a height field is handled as aligned with the world
  // axes, its corner of lowest x and z at o. gridMin and gridMax are heights relative to o.y.
  const Vec3 o = c.pose.position;
  const int cells = c.gridResolution - 1;
  const float cx = c.gridSize.x / static_cast<float>(cells), cz = c.gridSize.y / static_cast<float>(cells);
  if (box.max.x < o.x || box.max.z < o.z || box.min.x > o.x + c.gridSize.x || box.min.z > o.z + c.gridSize.y)
    return false;
  if (box.max.y < o.y + c.gridMin || box.min.y > o.y + c.gridMax) return false;
  // With 5 samples over 8 m there are 4 cells of 2 m, so a box from x = 3 to 5 gives cells 1 to 2.
  // The clamp serves boxes that reach past the edge, and x = 8 exactly, which would otherwise give
  // cell 4 and make the caller read a sample outside the row.
  x0 = std::clamp(static_cast<int>(std::floor((box.min.x - o.x) / cx)), 0, cells - 1);
  x1 = std::clamp(static_cast<int>(std::floor((box.max.x - o.x) / cx)), 0, cells - 1);
  z0 = std::clamp(static_cast<int>(std::floor((box.min.z - o.z) / cz)), 0, cells - 1);
  z1 = std::clamp(static_cast<int>(std::floor((box.max.z - o.z) / cz)), 0, cells - 1);
  return true;
}

// Calls f(v0, v1, v2) for the world triangles of a mesh or height field near a box.
template <class F>
void forEachTriangle(const ColliderEntry& c, const Aabb& box, F&& f) {
  if (c.params.shape == ColliderShape::Terrain) {
    int x0, x1, z0, z1;
    if (!cellsUnder(c, box, x0, x1, z0, z1)) return;
    const Vec3 o = c.pose.position;
    const int res = c.gridResolution;
    const float cx = c.gridSize.x / static_cast<float>(res - 1),
                cz = c.gridSize.y / static_cast<float>(res - 1);
    auto vertex = [&](int x, int z) {
      return Vec3(o.x + static_cast<float>(x) * cx, o.y + c.heights[static_cast<std::size_t>(z) * res + x],
                  o.z + static_cast<float>(z) * cz);
    };
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) {
        const Vec3 v00 = vertex(x, z), v10 = vertex(x + 1, z), v01 = vertex(x, z + 1),
                   v11 = vertex(x + 1, z + 1);
        // Each cell is split along the diagonal from v10 to v01. The surface height in
        // overlapsCollider assumes the same split, so the two must change together.
        f(v00, v10, v01);
        f(v10, v11, v01);
      }
    }
    return;
  }
  // A mesh: the box in the mesh's own frame, then its tree.
  const btTransform inv = c.shapeWorld.inverse();
  // Starts inverted, so that the first corner sets both limits. The bits of i choose the corner: i
  // = 5 takes max x, min y and max z. For a turned mesh the resulting box is larger than the query
  // box, which only adds candidates and loses none.
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  for (int i = 0; i < 8; ++i) {
    const btVector3 corner((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                           (i & 4) ? box.max.z : box.min.z);
    const btVector3 l = inv * corner;
    lo.setMin(l);
    hi.setMax(l);
  }
  struct Callback : btTriangleCallback {
    Callback(const btTransform& t, F& fn) : world(t), f(fn) {}
    void processTriangle(btVector3* tri, int, int) override {
      // Bullet passes the vertices in the shape's own frame, while the callers' sphere and sweep
      // are in world space.
      f(toVec3(world * tri[0]), toVec3(world * tri[1]), toVec3(world * tri[2]));
    }
    const btTransform& world;
    F& f;
  } cb(c.shapeWorld, f);
  // The cast is unchecked: a collider that is neither a primitive nor a terrain must have a
  // btConcaveShape.
  static_cast<const btConcaveShape*>(c.shape.get())->processAllTriangles(&cb, lo, hi);
}

Aabb sweptBox(const Vec3& o, const Vec3& d, float length, float radius) {
  const Vec3 e = o + d * length;
  return {glm::min(o, e) - Vec3(radius), glm::max(o, e) + Vec3(radius)};
}

// Nearest touch of the swept sphere (radius 0: the ray) with one collider.
bool sweepCollider(const QueryRecord& r, const Vec3& o, const Vec3& d, float length, float radius,
                   SweepHit& hit) {
  // Primitives are decided from the record alone. The entry is loaded only for meshes and height
  // fields.
  if (r.isPrimitive) return physics::sweep(r.primitive, o, d, length, radius, hit);
  const ColliderEntry& c = *r.entry;
  if (radius <= 0.f) {
    const btVector3 from = toBt(o), to = toBt(o + d * length);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), c.object.get(),
                                    c.shape.get(), c.shapeWorld, cb);
    if (!cb.hasHit()) return false;
    // Bullet reports a fraction of the segment: 0.25 of a 40 m ray is 10 m.
    hit.distance = cb.m_closestHitFraction * length;
    hit.point = o + d * hit.distance;
    Vec3 n = toVec3(cb.m_hitNormalWorld);
    // A normal of zero length cannot be normalized, so the ray's reverse stands in. The next line
    // turns the normal against the ray, so a triangle struck from behind also reports a normal
    // facing the origin.
    n = glm::length2(n) > 0.f ? glm::normalize(n) : -d;
    hit.normal = glm::dot(n, d) > 0.f ? -n : n;
    return true;
  }
  bool found = false;
  forEachTriangle(c, sweptBox(o, d, length, radius), [&](const Vec3& a, const Vec3& b, const Vec3& e) {
    if (found && hit.distance <= 0.f) return;  // touching at the start: nothing comes sooner
    SweepHit h;
    // The best distance so far becomes the limit for the following triangles, so the search
    // narrows as it goes. With the strict comparison, the first of two equally near triangles is
    // kept.
    if (physics::sweepTriangle(a, b, e, o, d, found ? hit.distance : length, radius, h) &&
        (!found || h.distance < hit.distance)) {
      hit = h;
      found = true;
    }
  });
  return found;
}

bool overlapsCollider(const QueryRecord& r, const Vec3& center, float radius) {
  if (r.isPrimitive) return physics::overlapsSphere(r.primitive, center, radius);
  const ColliderEntry& c = *r.entry;
  bool found = false;
  const Aabb box{center - Vec3(radius), center + Vec3(radius)};
  forEachTriangle(c, box, [&](const Vec3& a, const Vec3& b, const Vec3& e) {
    // Compares squared lengths to save the root. A sphere that just touches a triangle counts as
    // overlapping.
    if (!found && glm::length2(physics::closestPointOnTriangle(center, a, b, e) - center) <= radius * radius)
      found = true;
  });
  // A mesh is only its surface here: a sphere wholly inside it, touching no triangle, does not
  // overlap. For terrain, finding no triangle is not the end, since a sphere deep below the ground
  // touches none either.
  if (found || c.params.shape != ColliderShape::Terrain) return found;
  // A height field is solid below its surface.
  const Vec3 o = c.pose.position;
  const float lx = center.x - o.x, lz = center.z - o.z;
  if (lx < 0.f || lz < 0.f || lx > c.gridSize.x || lz > c.gridSize.y) return false;
  const int res = c.gridResolution, cells = res - 1;
  const float gx = lx / c.gridSize.x * static_cast<float>(cells),
              gz = lz / c.gridSize.y * static_cast<float>(cells);
  // Truncation equals floor because lx and lz are not negative here. On the far edge gx equals
  // cells, so the last cell is taken with fx = 1, which keeps ix + 1 within the samples.
  const int ix = std::min(static_cast<int>(gx), cells - 1), iz = std::min(static_cast<int>(gz), cells - 1);
  const float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
  auto h = [&](int x, int z) { return c.heights[static_cast<std::size_t>(z) * res + x]; };
  // Height on the plane of the triangle that holds the point; fx + fz = 1 is the shared diagonal.
  // Take corner heights h00 = 0, h10 = 2, h01 = 4, h11 = 10. At (0.25, 0.5) the first plane gives
  // 0 + 0.5 + 2 = 2.5. At (0.75, 0.5) the sum is 1.25, so the second gives 10 - 1.5 - 4 = 4.5.
  const float surface = fx + fz <= 1.f
                            ? h(ix, iz) + fx * (h(ix + 1, iz) - h(ix, iz)) + fz * (h(ix, iz + 1) - h(ix, iz))
                            : h(ix + 1, iz + 1) + (1.f - fx) * (h(ix, iz + 1) - h(ix + 1, iz + 1)) +
                                  (1.f - fz) * (h(ix + 1, iz) - h(ix + 1, iz + 1));
  return center.y < o.y + surface;
}

RaycastHit toHit(const QueryRecord& record, const SweepHit& h) {
  RaycastHit r;
  r.point = h.point;
  r.normal = h.normal;
  r.distance = h.distance;
  r.collider = record.collider;
  r.gameObject = record.gameObject;
  r.rigidbody = record.rigidbody;
  return r;
}

// Checks the inputs of a cast; false when it can find nothing.
bool castInputs(const Vec3& origin, const Vec3& direction, float maxDistance, float radius, Vec3& dir,
                float& length) {
  // The negated comparisons also reject NaN, which fails every ordered comparison. An infinite
  // maxDistance is allowed and is cut to kMaxQueryDistance below, but an infinite radius is
  // refused.
  if (!finite(origin) || !finite(direction) || !(maxDistance >= 0.f) || !(radius >= 0.f) ||
      !std::isfinite(radius))
    return false;
  const float l2 = glm::length2(direction);
  // Directions shorter than about 1e-6 have no usable heading. Finite components can still
  // overflow when squared, as 1e20 does in a float, hence the second test.
  if (!(l2 > 1e-12f) || !std::isfinite(l2)) return false;
  dir = direction / std::sqrt(l2);
  // The length of direction does not scale the reach: (0, 0, 5) with maxDistance 10 still casts 10
  // m.
  length = std::min(maxDistance, Physics::kMaxQueryDistance);
  return true;
}

}  // namespace

template <class F>
void PhysicsSystem::visitAlong(const Vec3& origin, const Vec3& dir, float length, float radius, F&& f) {
  // A short cast (the crowd's neighbour checks) is served faster by one box
  // query over its swept bounds than by walking the tree along a ray.
  if (length <= 4.f * radius + 8.f) {
    // Both ways yield candidates only, and may include colliders the cast misses, so f must run
    // its own exact test. The limit is 8 m for a ray and 10 m for a sphere of radius 0.5.
    rt_->grid.visit(sweptBox(origin, dir, length, radius), f);
    return;
  }
  // F is deduced as a reference when f is an lvalue, as it is for the queries here, so the
  // reference is stripped to name the functor type itself.
  RayVisitor<std::remove_reference_t<F>> visitor(rt_->grid, dir, length, f);
  const btVector3 r(radius, radius, radius);
  rt_->broadphase.rayTest(toBt(origin), toBt(origin + dir * length), visitor, -r, r);
}

bool PhysicsSystem::raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                            LayerMask mask, QueryTriggerInteraction triggers) {
  flushJoined();
  Vec3 d;
  float length;
  if (!castInputs(origin, direction, maxDistance, 0.f, d, length) || length <= 0.f) return false;
  const bool withTriggers = hitTriggers(triggers);
  const QueryRecord* best = nullptr;
  SweepHit bestHit;
  auto test = [&](const QueryRecord& c) {
    if (!accepts(c, mask, withTriggers)) return;
    SweepHit h;
    if (!sweepCollider(c, origin, d, best ? bestHit.distance : length, 0.f, h)) return;
    // Later candidates are swept only as far as the best hit. At an equal distance the lower
    // serial wins, instead of whichever collider was visited first.
    if (!best || h.distance < bestHit.distance ||
        (h.distance == bestHit.distance && c.serial < best->serial)) {
      best = &c;
      bestHit = h;
    }
  };
  visitAlong(origin, d, length, 0.f, test);
  if (!best) return false;
  // Written only on success: after a miss the caller's hit keeps its old contents.
  hit = toHit(*best, bestHit);
  return true;
}

int PhysicsSystem::raycastAll(const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& results,
                              float maxDistance, LayerMask mask, QueryTriggerInteraction triggers) {
  return sphereCastAll(origin, 0.f, direction, results, maxDistance, mask, triggers);
}

int PhysicsSystem::sphereCastAll(const Vec3& origin, float radius, const Vec3& direction,
                                 std::vector<RaycastHit>& results, float maxDistance, LayerMask mask,
                                 QueryTriggerInteraction triggers) {
  // Cleared before the inputs are checked, so a rejected cast leaves no results of an earlier one
  // behind.
  results.clear();
  flushJoined();
  Vec3 d;
  float length;
  if (!castInputs(origin, direction, maxDistance, radius, d, length)) return 0;
  // A ray of no length finds nothing, but a sphere of no length is still tested where it stands.
  if (radius <= 0.f && length <= 0.f) return 0;
  const bool withTriggers = hitTriggers(triggers);
  // Kept between calls: the crowd casts thousands of times per step.
  struct Keyed {
    float distance;
    std::uint32_t serial;
    const QueryRecord* record;
    SweepHit hit;
  };
  thread_local std::vector<Keyed> found;
  // Drops the last call's record pointers while keeping the capacity. The pointers gathered below
  // must stay valid until toHit has read them, so no collider may be registered or removed in
  // between.
  found.clear();
  auto test = [&](const QueryRecord& c) {
    if (!accepts(c, mask, withTriggers)) return;
    SweepHit h;
    // Swept over the full length each time, unlike raycast, because farther hits are wanted too.
    if (sweepCollider(c, origin, d, length, radius, h)) found.push_back({h.distance, c.serial, &c, h});
  };
  visitAlong(origin, d, length, radius, test);
  std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.serial < b.serial;
  });
  for (const Keyed& k : found) results.push_back(toHit(*k.record, k.hit));
  return static_cast<int>(results.size());
}

int PhysicsSystem::overlapSphere(const Vec3& position, float radius, std::vector<Collider*>& results,
                                 LayerMask mask, QueryTriggerInteraction triggers, bool firstOnly) {
  results.clear();
  flushJoined();
  if (!finite(position) || !(radius >= 0.f) || !std::isfinite(radius)) return 0;
  const bool withTriggers = hitTriggers(triggers);
  std::vector<std::pair<std::uint32_t, Collider*>> found;
  auto test = [&](const QueryRecord& c) {
    // With firstOnly the visit runs on but does no more tests. The one result is the first found,
    // not necessarily the one with the lowest serial.
    if ((firstOnly && !found.empty()) || !accepts(c, mask, withTriggers)) return;
    if (overlapsCollider(c, position, radius)) found.emplace_back(c.serial, c.collider);
  };
  rt_->grid.visit(Aabb{position - Vec3(radius), position + Vec3(radius)}, test);
  // Pairs compare by serial first, so the results come in serial order and not in the grid's
  // visiting order.
  std::sort(found.begin(), found.end());
  for (const auto& f : found) results.push_back(f.second);
  return static_cast<int>(results.size());
}

}  // namespace engine
