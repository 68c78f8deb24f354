#pragma once
// The vehicle package's own settings, one per world: how the on-screen
// controls steer and which of their layouts shows. The game sets them from
// its settings panel; the on-screen controls read them.
#include "platform/core/world.h"

namespace engine {

class VehicleSettings : public WorldSystem {
 public:
  explicit VehicleSettings(World&) {}

  static constexpr int kTouchButtons = 0, kTilt = 1, kSteeringWheel = 2, kJoystick = 3;
  int controllerMode = kSteeringWheel;  // 0..3; other values are read as the steering wheel
  enum class Layout { Automatic, Manual } layout = Layout::Automatic;

  int effectiveControllerMode() const {
    return controllerMode >= kTouchButtons && controllerMode <= kJoystick ? controllerMode : kSteeringWheel;
  }
};

}  // namespace engine
