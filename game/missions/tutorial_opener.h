#pragma once
// Opens a tutorial scene: the screen stays black for 5 s, then the car's
// controller is switched on and the player may drive.
#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

class GameController : public engine::Component {
 public:
  engine::Ref<engine::GameObject> BlackImage;   // covers the screen
  engine::Ref<engine::GameObject> TutorialCar;  // with the package's car controller

  void start() override;
  void HideBlack();
  // Back to the first scene of the build.
  void ReStart();
};
