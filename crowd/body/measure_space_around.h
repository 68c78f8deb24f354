#pragma once
// Development aid: shows how much walkable room surrounds a scene object, as
// a cyan circle out to the nearest navigation-mesh edge and a ray up from
// that edge point. No effect on the simulation.
#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace Crowd {

class MeasureSpaceAround : public engine::Component {
 public:
  static constexpr int kCircleSegments = 30;

  void update() override;

  // A polygon of 30 segments in the horizontal plane, starting at
  // center + (radius, 0, 0).
  static void DrawCircle(const engine::Vec3& center, float radius, const engine::Color& color);
};

}  // namespace Crowd
