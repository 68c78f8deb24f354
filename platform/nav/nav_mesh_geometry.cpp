/*
 * Turns a component's box or triangle list into world-space triangles for the mesh build. The
 * setters only store the shape; collect checks it, transforms it and appends it to the build's
 * input, giving each triangle a surface (an area id or blocking) and a volume kind. Winding
 * matters on the way, because the sign of a triangle's normal decides what can be walked on.
 */
#include "platform/nav/nav_mesh_geometry.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/nav/detail/build_geometry.h"
#include "platform/nav/navigation_system.h"

namespace engine {
namespace {

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Not normalised: its length is twice the triangle's area. Callers use only signs, so the scale
// does not matter, and a degenerate triangle gives zero without a division.
Vec3 normalOf(const Vec3& a, const Vec3& b, const Vec3& c) { return glm::cross(b - a, c - a); }

void addBox(const Transform& t, const Vec3& center, const Vec3& size, std::uint8_t area, bool obstacle,
            nav::BuildGeometry& out) {
  const Vec3 h = size * 0.5f;
  // The bits of i choose the side on x, y and z: i = 5 (binary 101) is +x, -y, +z. kFaces relies
  // on this numbering.
  auto corner = [&](int i) {
    return t.transformPoint(center + Vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
  };
  std::array<Vec3, 8> c;
  for (int i = 0; i < 8; ++i) c[i] = corner(i);
  const Vec3 mid = t.transformPoint(center);
  // Faces as corner quads; each triangle is turned to face out of the box,
  // which also holds under a mirroring scale.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const auto& f : kFaces) {
    const Vec3 faceMid = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) * 0.25f;
    const Vec3 outward = faceMid - mid;
    for (const auto& tri : {std::array<int, 3>{f[0], f[1], f[2]}, std::array<int, 3>{f[0], f[2], f[3]}}) {
      Vec3 a = c[tri[0]], b = c[tri[1]], d = c[tri[2]];
      // A normal pointing towards the box's middle means the winding is inward, and swapping two
      // corners reverses it. This must precede the test for up, which would otherwise take the
      // underside for the top.
      if (glm::dot(normalOf(a, b, d), outward) < 0.f) std::swap(b, d);
      // Only faces looking up can be walked on; the rest of a walkable box blocks.
      const bool up = normalOf(a, b, d).y > 0.f;
      // An unrotated walkable box yields 12 triangles, of which the 2 on top carry the area and
      // the other 10 block. Vertical sides have y = 0 and so count as blocking.
      const std::uint8_t surface = obstacle || !up ? nav::kBlockingSurface : area;
      out.add(a, b, d, surface, obstacle ? nav::Volume::Obstacle : nav::Volume::Solid);
    }
  }
}

}  // namespace

void NavMeshGeometry::setBox(const Vec3& boxCenter, const Vec3& boxSize) {
  shape = NavGeometryShape::Box;
  center = boxCenter;
  size = boxSize;
}

void NavMeshGeometry::setTriangles(std::vector<Vec3> verts, std::vector<int> tris) {
  shape = NavGeometryShape::Triangles;
  vertices = std::move(verts);
  indices = std::move(tris);
}

// The mesh is built at scene load by the navigation system, which must exist by then.
void NavMeshGeometry::awake() { world().system<NavigationSystem>(); }

// All checks run before the first add, so a rejected shape leaves out untouched. An empty triangle
// list passes them and returns true with nothing appended.
bool NavMeshGeometry::collect(nav::BuildGeometry& out) const {
  auto reject = [&](const std::string& why) {
    Debug::error("NavMeshGeometry on \"" + name() + "\": " + why + "; the shape is left out of the mesh");
    return false;
  };
  const bool obstacle = kind == NavGeometryKind::Obstacle;
  // Obstacles skip the area check because their triangles get kBlockingSurface and the area is
  // never used.
  if (!obstacle && (area < 0 || area >= nav::kMaxAreas))
    return reject("area " + std::to_string(area) + " is outside 0.." + std::to_string(nav::kMaxAreas - 1));
  const auto surface = static_cast<std::uint8_t>(area);
  const Transform& t = transform();

  if (shape == NavGeometryShape::Box) {
    if (!finite(center) || !finite(size)) return reject("the box is not finite");
    // A negative size is read as its magnitude, so -2 gives the same box as 2.
    addBox(t, center, glm::abs(size), surface, obstacle, out);
    return true;
  }

  if (indices.size() % 3 != 0) return reject("the index count is not a multiple of 3");
  for (int i : indices)
    if (i < 0 || static_cast<std::size_t>(i) >= vertices.size())
      return reject("index " + std::to_string(i) + " is outside the vertex list");
  // Vertices are transformed once each, however many triangles share them, and even unreferenced
  // ones must be finite.
  std::vector<Vec3> world(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (!finite(vertices[i])) return reject("vertex " + std::to_string(i) + " is not finite");
    world[i] = t.transformPoint(vertices[i]);
  }
  for (std::size_t i = 0; i < indices.size(); i += 3) {
    const Vec3& a = world[indices[i]];
    Vec3 b = world[indices[i + 1]], c = world[indices[i + 2]];
    if (obstacle) {
      out.add(a, b, c, nav::kBlockingSurface, nav::Volume::Obstacle);
      continue;
    }
    // For a = (0,0,0), b = (1,0,0), c = (0,0,1) the normal's y is -1, so b and c trade places and
    // the triangle faces up. Obstacles keep their winding.
    if (normalOf(a, b, c).y < 0.f) std::swap(b, c);  // ground lists come in either winding
    out.add(a, b, c, surface, nav::Volume::None);
  }
  return true;
}

}  // namespace engine
