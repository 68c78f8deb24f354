#pragma once
// The car's placeholder look, from primitive shapes: body, cabin, lights and
// four wheels that spin with speed and steer with their axle. Kept apart so
// the final look can replace it without touching the driving.
#include "platform/core/component.h"

namespace engine {

class GameObject;
class Transform;
struct CarDefinition;

// Children "Body", "Cabin" and "Wheel0".."Wheel3" of the car's root (the
// centre of mass), plus the component that moves the wheels every frame.
void buildCarVisual(GameObject& root, const CarDefinition& def);

class CarWheelVisuals : public Component {
 public:
  void lateUpdate() override;
};

}  // namespace engine
