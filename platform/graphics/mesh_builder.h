#pragma once
// Small helper for procedural triangle meshes of convex parts: each triangle
// is wound to face away from a point inside its part, so callers need not
// mind the winding.
#include <utility>

#include "platform/graphics/mesh_renderer.h"

namespace engine {

class MeshBuilder {
 public:
  void triangle(Vec3 a, Vec3 b, Vec3 c, const Vec3& inside) {
    const Vec3 n = glm::cross(b - a, c - a);
    if (glm::dot(n, n) < 1e-14f) return;
    if (glm::dot(n, (a + b + c) / 3.f - inside) < 0.f) std::swap(b, c);
    for (const Vec3& p : {a, b, c}) {
      mesh_.indices.push_back(static_cast<std::uint32_t>(mesh_.vertices.size()));
      mesh_.vertices.push_back(p);
    }
  }
  void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& inside) {
    triangle(a, b, c, inside);
    triangle(a, c, d, inside);
  }
  void box(const Vec3& min, const Vec3& max) {
    const Vec3 in = (min + max) * 0.5f;
    auto p = [&](int i) { return Vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z); };
    quad(p(0), p(1), p(3), p(2), in);  // z min
    quad(p(4), p(5), p(7), p(6), in);  // z max
    quad(p(0), p(1), p(5), p(4), in);  // y min
    quad(p(2), p(3), p(7), p(6), in);  // y max
    quad(p(0), p(2), p(6), p(4), in);  // x min
    quad(p(1), p(3), p(7), p(5), in);  // x max
  }
  // A flat quad lying on y = `y` (facing up), from two opposite corners in x and z.
  void flat(float x0, float z0, float x1, float z1, float y) {
    const Vec3 below((x0 + x1) * 0.5f, y - 1.f, (z0 + z1) * 0.5f);
    quad(Vec3(x0, y, z0), Vec3(x1, y, z0), Vec3(x1, y, z1), Vec3(x0, y, z1), below);
  }
  TriangleMesh take() { return std::move(mesh_); }

 private:
  TriangleMesh mesh_;
};

}  // namespace engine
