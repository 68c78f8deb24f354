#pragma once
// Turns its object round to face the scene object named "ScreenLook" (the game
// shell's own look-at, used by the passenger as it gets in).
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

class LookAt : public engine::Component {
 public:
  engine::Ref<engine::GameObject> target;

  void start() override { ChangeLookAt(); }
  void update() override;
  void ChangeLookAt();
};
