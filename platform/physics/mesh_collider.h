#pragma once
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/physics/collider.h"

namespace engine {

// Triangles in the object's space. Clones share the data.
struct TriangleMeshData {
  std::vector<Vec3> vertices;
  std::vector<int> indices;  // three per triangle
};

// A triangle mesh, hit from either side. Meant for static geometry: on a
// dynamic body it moves with the body but takes no part in its collisions.
class MeshCollider : public Collider {
 public:
  MeshCollider() : Collider(ColliderShape::Mesh) {}
  // Replaces the mesh; unusable data (an index out of range, a count that is
  // not a multiple of three) is logged at the next physics step and the
  // collider then has no shape.
  void setMesh(std::vector<Vec3> vertices, std::vector<int> indices);
  void setMesh(std::shared_ptr<const TriangleMeshData> mesh) { mesh_ = std::move(mesh); }
  const std::shared_ptr<const TriangleMeshData>& mesh() const { return mesh_; }

 private:
  std::shared_ptr<const TriangleMeshData> mesh_;
};

}  // namespace engine
