#pragma once
// Marks a scene object's shape as walkable ground or as an obstacle for the
// next mesh build. The shape is given in the object's own space.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/math.h"

namespace engine {

namespace nav {
struct BuildGeometry;
}

enum class NavGeometryKind : std::uint8_t {
  Walkable,  // ground of the given area; its steep faces and its inside are not walkable
  Obstacle,  // cuts a hole into the ground under it, widened by the agent radius
};

enum class NavGeometryShape : std::uint8_t {
  Box,        // center and size
  Triangles,  // vertices and indices; a walkable list is a surface, an obstacle list a closed shape
};

class NavMeshGeometry : public Component {
 public:
  NavGeometryKind kind = NavGeometryKind::Walkable;
  NavGeometryShape shape = NavGeometryShape::Box;
  Vec3 center{0.f};
  Vec3 size{1.f};
  std::vector<Vec3> vertices;
  std::vector<int> indices;  // three per triangle
  int area = 0;              // 0..15, walkable geometry only

  void setBox(const Vec3& boxCenter, const Vec3& boxSize);
  void setTriangles(std::vector<Vec3> verts, std::vector<int> tris);

  void awake() override;
  // Appends the shape in world space; false (with an error in the log) when
  // the data is unusable and nothing was appended.
  bool collect(nav::BuildGeometry& out) const;
};

}  // namespace engine
