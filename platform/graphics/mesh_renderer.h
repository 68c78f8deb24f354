#pragma once
// What a scene object looks like: a primitive shape or a triangle mesh with a
// flat colour. Pure data, so headless runs and tests build the same scenes the
// window draws; a disabled renderer is the "visual disabled" of a marker.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {

// Every primitive fills the unit box [-0.5, 0.5]^3 (the plane is its y = 0
// square, facing up), so a renderer's size is the shape's extent in metres.
enum class PrimitiveShape : std::uint8_t { Box, Cylinder, Sphere, Capsule, Plane, Mesh };

// Axis-aligned box; empty while min > max.
struct BoundingBox {
  Vec3 min{1.f};
  Vec3 max{-1.f};

  bool empty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extent() const { return max - min; }
  void include(const Vec3& p);
  // Shares volume with `o`, touching faces excluded.
  bool overlaps(const BoundingBox& o) const;
  bool contains(const Vec3& p) const;
};

struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
  BoundingBox bounds() const;
};

// How a surface takes the light.
enum class Surface : std::uint8_t {
  Matte,     // lit by the sun and the sky
  Emissive,  // glows in its own colour (lamps, markers)
  Water,     // rippling, mirrors the sky, glints in the sun
  Glass,     // dark, mirrors the sky
};

class MeshRenderer : public Component {
 public:
  MeshRenderer() = default;
  // A clone is drawn on its own once enabled; the registry slot is not copied.
  MeshRenderer(const MeshRenderer& o)
      : Component(o),
        shape(o.shape),
        mesh(o.mesh),
        color(o.color),
        offset(o.offset),
        size(o.size),
        surface(o.surface),
        castShadows(o.castShadows) {}

  PrimitiveShape shape = PrimitiveShape::Box;
  std::shared_ptr<const TriangleMesh> mesh;  // drawn when shape is Mesh
  Color color = Color::white();
  Vec3 offset{0.f};  // in the object's local space
  Vec3 size{1.f};    // local scale of the shape
  Surface surface = Surface::Matte;
  bool castShadows = true;

  // Object transform, then offset, then size.
  glm::mat4 localToWorld() const;
  BoundingBox localBounds() const;  // after offset and size, before the object's transform
  BoundingBox worldBounds() const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class RenderRegistry;
  std::int32_t registryIndex_ = -1;  // slot in the world's RenderRegistry while enabled
};

}  // namespace engine
