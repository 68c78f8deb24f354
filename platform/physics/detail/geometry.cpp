/*
 * Closest points, bounds, and the first touch of a ray or a moving sphere with boxes, capsules and
 * triangles; a radius of zero means a ray. The sweeps look at the start first: a sphere already
 * touching hits at distance 0, while a ray starting inside a box or capsule finds nothing.
 * Otherwise the moving sphere becomes a point against the shape grown by the radius, with
 * rayCapsule handling the rounded edges. Directions must have unit length, as the equations leave
 * that factor out and return the ray parameter as the distance.
 */
#include "platform/physics/detail/geometry.h"

#include <algorithm>
#include <cmath>

namespace engine::physics {
namespace {

// Used in two ways: as the squared length (0.0001 long) up to which a capsule is just a sphere,
// and as the squared sine of the angle between ray and axis up to which the cylinder's side is
// left out.
constexpr float kParallel = 1e-8f;

// First entry of the ray into a sphere, for a ray starting outside it.
bool raySphere(const Vec3& o, const Vec3& d, const Vec3& c, float r, float& t) {
  // Takes the smaller root of t² + 2bt + cc = 0. Starting 5 before the centre of a sphere of
  // radius 1, b = -5, cc = 24 and disc = 1, so t = 4.
  const Vec3 m = o - c;
  const float b = glm::dot(m, d);
  const float cc = glm::dot(m, m) - r * r;
  if (cc > 0.f && b > 0.f) return false;
  const float disc = b * b - cc;
  if (disc < 0.f) return false;
  t = std::max(0.f, -b - std::sqrt(disc));
  return true;
}

// First entry into a capsule for a ray starting outside it: the union of the
// side of the cylinder and the two end spheres, so the earliest of the three.
bool rayCapsule(const Vec3& o, const Vec3& d, const Vec3& a, const Vec3& b, float r, float& t) {
  bool found = false;
  float best = 0.f;
  auto take = [&](float v) {
    if (!found || v < best) best = v;
    found = true;
  };
  const Vec3 ba = b - a;
  const float baba = glm::dot(ba, ba);
  if (baba > kParallel) {
    const Vec3 oa = o - a;
    const float bard = glm::dot(ba, d);
    const float baoa = glm::dot(ba, oa);
    // The cylinder's quadratic, multiplied through by baba to save dividing by the squared length.
    const float qa = baba - bard * bard;
    if (qa > kParallel * baba) {
      const float qb = baba * glm::dot(d, oa) - baoa * bard;
      const float qc = baba * glm::dot(oa, oa) - baoa * baoa - r * r * baba;
      const float h = qb * qb - qa * qc;
      if (h >= 0.f) {
        const float tc = (-qb - std::sqrt(h)) / qa;
        // The hit's position along the axis, also scaled by baba: 0 is at a and baba at b. Beyond
        // either end the side doesn't exist and the end spheres decide.
        const float y = baoa + tc * bard;
        if (tc >= 0.f && y >= 0.f && y <= baba) take(tc);
      }
    }
  }
  float ts = 0.f;
  if (raySphere(o, d, a, r, ts)) take(ts);
  if (baba > kParallel && raySphere(o, d, b, r, ts)) take(ts);
  t = best;
  return found;
}

Vec3 safeNormal(const Vec3& v, const Vec3& fallback) {
  const float l2 = glm::length2(v);
  return l2 > 1e-12f ? v / std::sqrt(l2) : fallback;
}

bool sweepCapsule(const Primitive& s, const Vec3& o, const Vec3& d, float maxDistance, float radius,
                  SweepHit& hit) {
  // A sphere of radius 0.25 meets a capsule of radius 0.5 exactly when its centre comes within
  // 0.75 of the segment.
  const float reach = s.radius + radius;
  const Vec3 c0 = closestPointOnSegment(o, s.a, s.b);
  const float d2 = glm::length2(o - c0);
  if (d2 <= reach * reach) {
    if (radius <= 0.f) return false;
    hit.distance = 0.f;
    // With the start inside the capsule itself there is no useful surface point, so the start and
    // the reversed direction are reported.
    if (d2 <= s.radius * s.radius) {
      hit.point = o;
      hit.normal = -d;
    } else {
      hit.normal = safeNormal(o - c0, -d);
      hit.point = c0 + hit.normal * s.radius;
    }
    return true;
  }
  float t = 0.f;
  if (!rayCapsule(o, d, s.a, s.b, reach, t) || t > maxDistance) return false;
  const Vec3 c = o + d * t;
  const Vec3 axis = closestPointOnSegment(c, s.a, s.b);
  hit.distance = t;
  hit.normal = safeNormal(c - axis, -d);
  // Steps out from the axis by the capsule's own radius, not by reach, to land on its real
  // surface.
  hit.point = axis + hit.normal * s.radius;
  return true;
}

bool sweepBox(const Primitive& s, const Vec3& O, const Vec3& D, float maxDistance, float radius,
              SweepHit& hit) {
  // Works in the box's frame, where it is axis-aligned. Rotation keeps lengths, so distances need
  // no conversion back.
  const Quat inv = glm::inverse(s.rotation);
  const Vec3 o = inv * (O - s.center);
  const Vec3 d = inv * D;
  const Vec3 h = s.halfExtents;
  const Vec3 q0 = glm::clamp(o, -h, h);
  const float d2 = glm::length2(o - q0);
  if (d2 <= radius * radius) {
    if (radius <= 0.f) return false;  // a ray from inside or on the box
    hit.distance = 0.f;
    if (d2 == 0.f) {
      hit.point = O;
      hit.normal = -D;
    } else {
      hit.point = s.center + s.rotation * q0;
      hit.normal = s.rotation * safeNormal(o - q0, -d);
    }
    return true;
  }
  // Slabs of the box grown by the radius; the entering slab gives the face.
  const Vec3 e = h + Vec3(radius);
  float tEnter = 0.f, tExit = maxDistance;
  int enterAxis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this slab either misses it for good or is bounded only by the other axes.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -e[i] || o[i] > e[i]) return false;
      continue;
    }
    // With a half extent of 1, a radius of 0.5 and a start at -4 moving along +1, the slab spans t
    // = 2.5 to 5.5.
    float t1 = (-e[i] - o[i]) / d[i];
    float t2 = (e[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tEnter) {
      tEnter = t1;
      enterAxis = i;
    }
    tExit = std::min(tExit, t2);
    if (tEnter > tExit) return false;
  }
  // Inside every grown slab yet apart from the box: the start lies in a
  // rounded edge or corner region, which the edge tests below resolve.
  if (enterAxis < 0) enterAxis = 0;
  Vec3 p = o + d * tEnter;
  int outside = 0, outAxes[3];
  for (int i = 0; i < 3; ++i)
    if (std::fabs(p[i]) > h[i]) outAxes[outside++] = i;
  Vec3 localNormal(0.f);
  localNormal[enterAxis] = d[enterAxis] > 0.f ? -1.f : 1.f;
  float t = tEnter;
  if (outside >= 2) {
    // The grown box has rounded edges and corners: test the box edges as capsules.
    Vec3 corner;
    for (int i = 0; i < 3; ++i) corner[i] = p[i] < 0.f ? -h[i] : h[i];
    bool found = false;
    float best = 0.f;
    auto edge = [&](int axis) {
      Vec3 a = corner, b = corner;
      a[axis] = -h[axis];
      b[axis] = h[axis];
      float te = 0.f;
      if (rayCapsule(o, d, a, b, radius, te) && (!found || te < best)) {
        best = te;
        found = true;
      }
    };
    if (outside == 2) {
      // The axis indices add up to 3, so this gives the remaining one: outside on x and z (0 and
      // 2) leaves 1, the edge along y.
      edge(3 - outAxes[0] - outAxes[1]);
    } else {
      // Three edges meet at a corner, and the sphere may touch whichever comes first.
      edge(0);
      edge(1);
      edge(2);
    }
    if (!found || best > maxDistance) return false;
    t = best;
    p = o + d * t;
  }
  const Vec3 q = glm::clamp(p, -h, h);
  hit.distance = t;
  hit.point = s.center + s.rotation * q;
  hit.normal = s.rotation * (radius > 0.f ? safeNormal(p - q, localNormal) : localNormal);
  return true;
}

}  // namespace

Vec3 closestPointOnSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  const float l2 = glm::dot(ab, ab);
  // Coinciding ends would divide by zero below.
  if (l2 <= 0.f) return a;
  const float t = std::clamp(glm::dot(p - a, ab) / l2, 0.f, 1.f);
  return a + ab * t;
}

Vec3 closestPointOnTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  // Voronoi regions of the triangle, vertices and edges first.
  const Vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0.f && d2 <= 0.f) return a;
  const Vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0.f && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  // vc is the unscaled weight of c; zero or less puts p beyond edge ab. For an edge of length 2
  // with p level with 0.5 along it, d1 = 1 and d3 = -3, giving a fraction of 0.25.
  if (vc <= 0.f && d1 >= 0.f && d3 <= 0.f) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0.f && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.f && d2 >= 0.f && d6 <= 0.f) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.f && (d4 - d3) >= 0.f && (d5 - d6) >= 0.f)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denom = va + vb + vc;
  if (denom <= 0.f) return a;  // degenerate triangle
  const float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

// A point inside comes back unchanged, which makes its distance zero; overlapsSphere depends on
// this.
Vec3 closestPoint(const Primitive& s, const Vec3& p) {
  if (s.kind == Primitive::Kind::Box) {
    const Vec3 local = glm::inverse(s.rotation) * (p - s.center);
    return s.center + s.rotation * glm::clamp(local, -s.halfExtents, s.halfExtents);
  }
  const Vec3 c = closestPointOnSegment(p, s.a, s.b);
  const Vec3 v = p - c;
  const float l2 = glm::length2(v);
  if (l2 <= s.radius * s.radius) return p;
  return c + v * (s.radius / std::sqrt(l2));
}

bool overlapsSphere(const Primitive& s, const Vec3& center, float radius) {
  return glm::length2(closestPoint(s, center) - center) <= radius * radius;
}

Aabb boundsOf(const Primitive& s) {
  if (s.kind == Primitive::Kind::Box) {
    const glm::mat3 m = glm::mat3_cast(s.rotation);
    Vec3 e(0.f);
    // Sums how far each box axis reaches along world axis i; glm indexes the column first. A cube
    // with half extents of 1 turned 45° about y reaches about 1.414 in x and z.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * s.halfExtents[j];
    return {s.center - e, s.center + e};
  }
  const Vec3 r(s.radius);
  return {glm::min(s.a, s.b) - r, glm::max(s.a, s.b) + r};
}

// `hit` is written only when the result is true.
bool sweep(const Primitive& s, const Vec3& o, const Vec3& d, float maxDistance, float radius, SweepHit& hit) {
  return s.kind == Primitive::Kind::Box ? sweepBox(s, o, d, maxDistance, radius, hit)
                                        : sweepCapsule(s, o, d, maxDistance, radius, hit);
}

bool sweepTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& o, const Vec3& d,
                   float maxDistance, float radius, SweepHit& hit) {
  const Vec3 cross = glm::cross(v1 - v0, v2 - v0);
  const float area2 = glm::length2(cross);
  const Vec3 q0 = closestPointOnTriangle(o, v0, v1, v2);
  const float d2 = glm::length2(o - q0);
  if (radius > 0.f && d2 <= radius * radius) {
    hit.distance = 0.f;
    hit.point = q0;
    hit.normal = safeNormal(o - q0, -d);
    return true;
  }
  // Without a usable area there is no normal to go on with. The overlap test above didn't need
  // one, so it comes first.
  if (area2 <= 1e-20f) return false;
  Vec3 n = cross / std::sqrt(area2);
  float side = glm::dot(o - v0, n);
  // Turns the normal towards the start, so the triangle can be hit from both sides.
  if (side < 0.f) {
    n = -n;
    side = -side;
  }
  const float approach = -glm::dot(d, n);
  if (approach > 0.f && side > radius) {
    // Starting 3 from the plane with radius 1 and approach 0.5, the sphere touches the plane at t
    // = 4.
    const float t = (side - radius) / approach;
    const Vec3 p = o + d * t - n * radius;
    // Compares with the unflipped cross product, so the test holds for either winding.
    const bool inside = glm::dot(glm::cross(v1 - v0, p - v0), cross) >= 0.f &&
                        glm::dot(glm::cross(v2 - v1, p - v1), cross) >= 0.f &&
                        glm::dot(glm::cross(v0 - v2, p - v2), cross) >= 0.f;
    if (inside) {
      // Reaching the plane inside the triangle is the first touch.
      if (t > maxDistance) return false;
      hit.distance = t;
      hit.point = p;
      hit.normal = n;
      return true;
    }
  }
  // A ray can hit only the face. A sphere that misses it may still catch an edge or a vertex, and
  // the capsules' round ends cover the vertices.
  if (radius <= 0.f) return false;
  bool found = false;
  float best = 0.f;
  const Vec3* v[3] = {&v0, &v1, &v2};
  for (int i = 0; i < 3; ++i) {
    float t = 0.f;
    if (rayCapsule(o, d, *v[i], *v[(i + 1) % 3], radius, t) && (!found || t < best)) {
      best = t;
      found = true;
    }
  }
  if (!found || best > maxDistance) return false;
  const Vec3 c = o + d * best;
  hit.distance = best;
  hit.point = closestPointOnTriangle(c, v0, v1, v2);
  hit.normal = safeNormal(c - hit.point, n);
  return true;
}

}  // namespace engine::physics
