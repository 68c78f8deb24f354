/*
 * Places a renderer's shape in the world, as a matrix and as boxes, and keeps the list of enabled
 * renderers. Local bounds apply offset and size to the shape's own box, and world bounds carry
 * that box's corners through the object's pose. Each listed renderer stores its own slot, which
 * add and remove must keep in step with the list.
 */
#include "platform/graphics/mesh_renderer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/game_object.h"
#include "platform/graphics/render_registry.h"

namespace engine {

void BoundingBox::include(const Vec3& p) {
  if (empty()) {
    min = max = p;
    return;
  }
  min = glm::min(min, p);
  max = glm::max(max, p);
}

bool BoundingBox::overlaps(const BoundingBox& o) const {
  if (empty() || o.empty()) return false;
  // Strict comparisons, so boxes that merely touch do not overlap: x ranges 0..1 and 1..2 fail at
  // 1 < 1.
  return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y && min.z < o.max.z &&
         o.min.z < max.z;
}

bool BoundingBox::contains(const Vec3& p) const {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

BoundingBox TriangleMesh::bounds() const {
  BoundingBox b;
  for (const Vec3& v : vertices) b.include(v);
  return b;
}

glm::mat4 MeshRenderer::localToWorld() const {
  Vec3 position, scale;
  Quat rotation;
  transform().worldPose(position, rotation, scale);
  glm::mat4 m = glm::translate(glm::mat4(1.f), position) * glm::mat4_cast(rotation);
  m = glm::scale(m, scale);
  // A vertex meets these factors in reverse: size, then offset, then the object's scale, rotation
  // and position, so size does not stretch the offset.
  m = glm::translate(m, offset);
  return glm::scale(m, size);
}

BoundingBox MeshRenderer::localBounds() const {
  BoundingBox unit;
  if (shape == PrimitiveShape::Mesh) {
    if (!mesh) return unit;
    unit = mesh->bounds();
  } else {
    unit.min = Vec3(-0.5f, shape == PrimitiveShape::Plane ? 0.f : -0.5f, -0.5f);
    unit.max = Vec3(0.5f, shape == PrimitiveShape::Plane ? 0.f : 0.5f, 0.5f);
  }
  if (unit.empty()) return unit;
  BoundingBox b;
  // Going through include sorts the corners again when a size component is negative.
  b.include(offset + unit.min * size);
  b.include(offset + unit.max * size);
  return b;
}

BoundingBox MeshRenderer::worldBounds() const {
  const BoundingBox local = localBounds();
  if (local.empty()) return local;
  const Transform& t = transform();
  const Vec3 p = t.position();
  const glm::mat3 rs = glm::mat3_cast(t.rotation()) * glm::mat3(glm::scale(glm::mat4(1.f), t.lossyScale()));
  BoundingBox b;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                      (i & 4) ? local.max.z : local.min.z);
    b.include(p + rs * corner);
  }
  return b;
}

void MeshRenderer::onEnable() { world().system<RenderRegistry>().add(*this); }

void MeshRenderer::onDisable() {
  if (RenderRegistry* r = world().findSystem<RenderRegistry>()) r->remove(*this);
}

void RenderRegistry::add(MeshRenderer& r) {
  if (r.registryIndex_ >= 0) return;
  r.registryIndex_ = static_cast<std::int32_t>(renderers_.size());
  renderers_.push_back(&r);
}

void RenderRegistry::remove(MeshRenderer& r) {
  const std::int32_t i = r.registryIndex_;
  if (i < 0 || i >= static_cast<std::int32_t>(renderers_.size()) || renderers_[i] != &r) return;
  // The last renderer fills the gap, so removal needs no shifting but changes the order. If r is
  // itself the last, its slot is rewritten here, so the -1 must come afterwards.
  renderers_[i] = renderers_.back();
  renderers_[i]->registryIndex_ = i;
  renderers_.pop_back();
  r.registryIndex_ = -1;
}

}  // namespace engine
