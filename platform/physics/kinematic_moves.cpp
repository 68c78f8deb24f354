// Kinematic bodies against heavier dynamic ones. Bullet gives a kinematic
// body infinite mass, so a walking character moved into a standing car would
// push the car aside and turn it. Before the step, such a move is swept
// against the heavier dynamic bodies near it: it stops short of them and
// slides along them instead, steps out of one it is in already (the car
// rolled into it), and the character's transform is set there. Someone
// standing still is left alone: to a car they are a post.
//
// Only the few dynamic bodies look for kinematic bodies near them, through
// the query grid; the kinematic bodies they find sweep their own move.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/physics/detail/entries.h"
#include "platform/physics/detail/runtime.h"
#include "platform/physics/physics_system.h"

namespace engine {

using physics::Aabb;
using physics::BodyEntry;
using physics::ColliderEntry;
using physics::Pose;
using physics::Primitive;
using physics::QueryRecord;
using physics::SweepHit;

namespace {

constexpr float kSkin = 0.005f;  // m left between a held-back part and the body it stopped at
constexpr int kSlides = 3;       // stops per move, each followed by a slide along what stopped it
constexpr float kAlong = 1e-3f;  // cosine below which a move counts as running along a surface

Aabb boundsOfMembers(const BodyEntry& b) {
  Aabb box{Vec3(std::numeric_limits<float>::max()), Vec3(-std::numeric_limits<float>::max())};
  for (const ColliderEntry* m : b.members) {
    box.min = glm::min(box.min, m->bounds.min);
    box.max = glm::max(box.max, m->bounds.max);
  }
  return box;
}

Aabb grown(Aabb box, float by) {
  box.min -= Vec3(by);
  box.max += Vec3(by);
  return box;
}

// Spheres whose union holds the capsule: spaced at most half a radius apart,
// each grown to reach the capsule's surface between two of them.
struct Spheres {
  static constexpr int kMax = 9;
  Vec3 centre[kMax];
  float radius = 0.f;
  int count = 0;
};

Spheres spheresOf(const Primitive& capsule) {
  Spheres s;
  const float length = glm::length(capsule.b - capsule.a);
  const float r = std::max(capsule.radius, 1e-3f);
  s.count = std::clamp(static_cast<int>(std::ceil(length / (r * 0.5f))) + 1, 1, Spheres::kMax);
  const float spacing = s.count > 1 ? length / static_cast<float>(s.count - 1) : 0.f;
  s.radius = std::sqrt(r * r + spacing * spacing * 0.25f);
  for (int i = 0; i < s.count; ++i) {
    const float t = s.count > 1 ? static_cast<float>(i) / static_cast<float>(s.count - 1) : 0.f;
    s.centre[i] = capsule.a + (capsule.b - capsule.a) * t;
  }
  return s;
}

}  // namespace

void PhysicsSystem::markNearHeavier() {
  ++syncIndex_;
  for (const auto& bp : bodies_) {
    const BodyEntry& heavy = *bp;
    if (heavy.pending || !heavy.dynamic || heavy.members.empty()) continue;
    const float mass = heavy.applied.mass;
    rt_->grid.visit(grown(boundsOfMembers(heavy), kMaxHeldMove), [&](const QueryRecord& r) {
      const ColliderEntry& c = *r.entry;
      if (r.trigger || !c.member || !c.body || c.body->dynamic) return;
      BodyEntry& light = *c.body;
      if (light.applied.mass < mass) light.nearHeavier = syncIndex_;
    });
  }
}

bool PhysicsSystem::holdBack(const BodyEntry& b, const Pose& from, Pose& to) {
  Vec3 move = to.position - from.position;
  const float length = glm::length(move);
  if (!(length > 1e-6f) || length > kMaxHeldMove) return false;

  // The heavier dynamic parts within reach.
  thread_local std::vector<const ColliderEntry*> obstacles;
  obstacles.clear();
  Aabb reach = boundsOfMembers(b);
  reach.min = glm::min(reach.min, reach.min + move);
  reach.max = glm::max(reach.max, reach.max + move);
  rt_->grid.visit(grown(reach, kSkin), [&](const QueryRecord& r) {
    const ColliderEntry& c = *r.entry;
    if (r.trigger || !r.isPrimitive || !c.member || !c.body || !c.body->dynamic) return;
    if (c.body->pending || !(c.body->applied.mass > b.applied.mass)) return;
    obstacles.push_back(&c);
  });
  if (obstacles.empty()) return false;

  // Calls f(centre, radius, obstacle) for each sphere of the body's round
  // parts, moved by `by`, and each obstacle its layer meets.
  auto eachPair = [&](const Vec3& by, auto&& f) {
    for (const ColliderEntry* m : b.members) {
      if (m->primitive.kind != Primitive::Kind::Capsule || !m->isPrimitive) continue;
      const LayerMask meets = Physics::collisionMask(m->layer);
      const Spheres spheres = spheresOf(m->primitive);
      for (const ColliderEntry* o : obstacles) {
        if ((meets & Layers::bit(o->layer)) == 0 ||
            (Physics::collisionMask(o->layer) & Layers::bit(m->layer)) == 0)
          continue;
        for (int i = 0; i < spheres.count; ++i) f(spheres.centre[i] + by, spheres.radius, *o);
      }
    }
  };

  // Already inside one: out first, the shortest way, or Bullet pushes the
  // heavier body out instead. A centre inside (driven over) is let out
  // whichever way it goes.
  Vec3 out(0.f);
  eachPair(Vec3(0.f), [&](const Vec3& centre, float radius, const ColliderEntry& o) {
    const Vec3 d = centre - physics::closestPoint(o.primitive, centre);
    const float dist = glm::length(d);
    if (!(dist > 1e-6f) || dist >= radius) return;
    const Vec3 push = d * ((radius - dist + kSkin) / dist);
    if (glm::length2(push) > glm::length2(out)) out = push;
  });
  move += out;
  bool held = out != Vec3(0.f);

  const Vec3 start = from.position;
  Vec3 at = start;  // where the body's origin has got to
  for (int slide = 0; slide < kSlides; ++slide) {
    const float left = glm::length(move);
    if (!(left > 1e-6f)) break;
    const Vec3 dir = move / left;
    float first = left;
    Vec3 normal(0.f);
    bool hit = false;
    eachPair(at - start, [&](const Vec3& centre, float radius, const ColliderEntry& o) {
      SweepHit h;
      if (!physics::sweep(o.primitive, centre, dir, first + kSkin, radius, h)) return;
      // Touching already: only a move deeper in is stopped. A slide along
      // the surface is not deeper, whatever rounding says.
      if (h.distance <= 0.f &&
          (physics::closestPoint(o.primitive, centre) == centre || glm::dot(h.normal, dir) > -kAlong))
        return;
      const float allowed = std::max(0.f, h.distance - kSkin);
      if (!hit || allowed < first) {
        first = allowed;
        normal = h.normal;
        hit = true;
      }
    });
    if (!hit) {
      at += move;
      break;
    }
    held = true;
    at += dir * first;
    // What is left of the move slides along the surface it met.
    move = dir * (left - first);
    const float into = glm::dot(move, normal);
    if (into < 0.f) move -= normal * into;
  }
  if (!held) return false;
  to.position = at;
  return true;
}

}  // namespace engine
