/*
 * Picks by world box, not by triangle, so a ray through an empty corner of a shape's box still
 * counts as a hit. pickObject walks the registry's list and gives each box to intersectRay, whose
 * distance both ranks the hits and yields the hit point.
 */
#include "platform/graphics/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/world.h"
#include "platform/graphics/render_registry.h"

namespace engine {

std::optional<float> intersectRay(const ViewRay& ray, const BoundingBox& box) {
  if (box.empty()) return std::nullopt;
  // Each axis narrows the stretch of ray inside the box; starting at 0 drops whatever lies behind
  // the origin. From x = 0 along +X, a box over x 2..3 leaves [2, 3] and returns 2.
  float tMin = 0.f;
  float tMax = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    const float o = ray.origin[a];
    const float d = ray.direction[a];
    if (std::abs(d) < 1e-12f) {
      // Parallel to this slab: inside it or never.
      if (o < box.min[a] || o > box.max[a]) return std::nullopt;
      continue;
    }
    float t0 = (box.min[a] - o) / d;
    float t1 = (box.max[a] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    tMin = std::max(tMin, t0);
    tMax = std::min(tMax, t1);
    if (tMin > tMax) return std::nullopt;
  }
  return tMin;
}

std::optional<PickHit> pickObject(const World& world, const ViewRay& ray, float maxDistance) {
  const RenderRegistry* registry = world.findSystem<RenderRegistry>();
  if (!registry) return std::nullopt;
  std::optional<PickHit> best;
  for (MeshRenderer* r : registry->renderers()) {
    if (!r->isActiveAndEnabled()) continue;
    const auto t = intersectRay(ray, r->worldBounds());
    // On equal distances the renderer met first stays.
    if (!t || *t > maxDistance || (best && *t >= best->distance)) continue;
    best = PickHit{Ref<GameObject>(&r->gameObject()), *t, ray.at(*t)};
  }
  return best;
}

}  // namespace engine
