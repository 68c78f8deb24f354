#pragma once
// Vertex data of the primitive shapes and of triangle meshes, ready to upload.
// Triangles are wound counter-clockwise seen from outside (the numeric cross
// product of their edges points along the outward normal).
#include <cstdint>
#include <vector>

#include "platform/graphics/mesh_renderer.h"

namespace engine {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Shapes filling the unit box (see PrimitiveShape); round ones with `segments` around.
MeshData primitiveMesh(PrimitiveShape shape, int segments = 24);
// Flat normals: each triangle gets its own three vertices. Indices out of range are dropped.
MeshData flatShadedMesh(const TriangleMesh& mesh);

}  // namespace engine
