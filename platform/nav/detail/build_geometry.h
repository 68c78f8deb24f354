#pragma once
// The triangle soup a mesh build starts from, in world space.
#include <cstdint>
#include <vector>

#include "platform/math/math.h"

namespace engine::nav {

inline constexpr int kMaxAreas = 16;  // Detour polygon flags are 16 bits: one bit per area

// What a triangle's surface is.
inline constexpr std::uint8_t kBlockingSurface = 0xFF;  // never walkable; blocks head room
// What a triangle's closed shape encloses.
enum class Volume : std::uint8_t {
  None,      // a plain surface (terrain, ground mesh)
  Obstacle,  // nothing inside or on top of it is walkable
  Solid,     // walkable on top only: nothing inside it is
};

struct BuildGeometry {
  std::vector<float> verts;           // 9 floats per triangle
  std::vector<std::uint8_t> surface;  // area id 0..15, or kBlockingSurface
  std::vector<Volume> volume;

  void add(const Vec3& a, const Vec3& b, const Vec3& c, std::uint8_t surfaceArea, Volume v) {
    for (const Vec3* p : {&a, &b, &c}) verts.insert(verts.end(), {p->x, p->y, p->z});
    surface.push_back(surfaceArea);
    volume.push_back(v);
  }
  int triangleCount() const { return static_cast<int>(surface.size()); }
  const float* triangle(int i) const { return verts.data() + 9 * i; }
};

}  // namespace engine::nav
