#pragma once
// The renderers that are drawn: every enabled MeshRenderer on an active
// object. Kept as a flat list so a frame never scans all scene objects and
// their components looking for something to draw.
#include <span>
#include <vector>

#include "platform/core/world.h"

namespace engine {

class MeshRenderer;

class RenderRegistry : public WorldSystem {
 public:
  explicit RenderRegistry(World&) {}

  std::span<MeshRenderer* const> renderers() const { return renderers_; }
  std::size_t size() const { return renderers_.size(); }

 private:
  friend class MeshRenderer;
  void add(MeshRenderer& r);
  void remove(MeshRenderer& r);  // swap-remove: order is not kept

  std::vector<MeshRenderer*> renderers_;
};

}  // namespace engine
