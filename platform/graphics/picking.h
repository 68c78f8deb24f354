#pragma once
// Picking: the nearest drawn object whose world bounds a ray hits.
#include <optional>

#include "platform/core/handle.h"
#include "platform/graphics/camera.h"
#include "platform/graphics/mesh_renderer.h"

namespace engine {

class World;
class GameObject;

struct PickHit {
  Ref<GameObject> object;
  float distance = 0.f;  // metres along the ray
  Vec3 point{0.f};
};

// Distance along the ray to where it enters the box (0 when it starts inside).
std::optional<float> intersectRay(const ViewRay& ray, const BoundingBox& box);

std::optional<PickHit> pickObject(const World& world, const ViewRay& ray, float maxDistance = 1e6f);

}  // namespace engine
