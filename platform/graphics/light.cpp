/*
 * Lights list themselves on waking and leave on destruction, so switched-off ones stay listed and
 * the sun search must skip them.
 */
#include "platform/graphics/light.h"

#include <algorithm>

namespace engine {

void DirectionalLight::awake() { world().system<LightRegistry>().lights_.push_back(this); }

void DirectionalLight::onDestroy() {
  if (LightRegistry* r = world().findSystem<LightRegistry>()) std::erase(r->lights_, this);
}

const DirectionalLight* LightRegistry::sun() const {
  for (const DirectionalLight* l : lights_)
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

}  // namespace engine
