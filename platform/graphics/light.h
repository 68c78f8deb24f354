#pragma once
// The scene's sun: a directional light shining along its object's forward
// direction. The window lights the world with the first active one; a world
// whose lights are all switched off is lit by the sky alone, and a world with
// no light at all gets the renderer's default sun (tools, tests).
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/math/color.h"

namespace engine {

class DirectionalLight : public Component {
 public:
  DirectionalLight() = default;
  DirectionalLight(const DirectionalLight& o)
      : Component(o), color(o.color), intensity(o.intensity), shadows(o.shadows) {}

  Color color = Color::white();
  float intensity = 1.f;
  bool shadows = true;  // casts shadow maps at quality levels above 0

  void awake() override;
  void onDestroy() override;
};

class LightRegistry : public WorldSystem {
 public:
  explicit LightRegistry(World&) {}
  // Every light of the world, switched on or not.
  const std::vector<DirectionalLight*>& lights() const { return lights_; }
  // The first light that is active and enabled, or none.
  const DirectionalLight* sun() const;

 private:
  friend class DirectionalLight;
  std::vector<DirectionalLight*> lights_;
};

}  // namespace engine
