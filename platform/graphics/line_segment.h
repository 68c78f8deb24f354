#pragma once
// A coloured line in world space, the unit of debug drawing.
#include "platform/math/color.h"
#include "platform/math/math.h"

namespace engine {

struct LineSegment {
  Vec3 from{0.f};
  Vec3 to{0.f};
  Color color = Color::white();
};

}  // namespace engine
