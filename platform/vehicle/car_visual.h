#pragma once
// The car's look: an engine::CarModel sized and painted from the definition,
// on a child "Look" of the car's root (the model's origin is the ground under
// the body's middle, the root is the centre of mass). CarVisual animates it
// from the controller every frame: the wheels stand where the suspension holds
// them, roll as the physics wheels turn and steer with the front axle; the
// brake lights show the brake pedal, the reverse lights the reverse gear.
// Kept apart from the driving, which never reads the look.
#include <string>

#include "platform/core/component.h"
#include "platform/graphics/car_model.h"

namespace engine {

class GameObject;
struct CarDefinition;

// The model's options for a definition: paint, roof sign, body and wheel sizes.
CarModelOptions carModelOptions(const CarDefinition& def);

// The child "Look" with its CarModel, and the CarVisual on `root`.
void buildCarVisual(GameObject& root, const CarDefinition& def);

class CarVisual : public Component {
 public:
  void lateUpdate() override;

  CarModel* model() const;

 private:
  float lastSpin_[4] = {0.f, 0.f, 0.f, 0.f};
  bool seen_ = false;  // lastSpin_ holds a frame's wheel angles
};

// Swings the look's right-hand door as an animator on a child of the car says:
// its integer parameter at `openValue` opens it, at `closeValue` closes it,
// over `seconds`; any other value leaves the door where it is. The names are
// the game's: with `doorObject` empty the follower does nothing.
class CarDoorFollower : public Component {
 public:
  std::string doorObject;  // a direct child of the car holding the Animator
  std::string parameter;   // its integer parameter
  int openValue = 1;
  int closeValue = 2;
  float seconds = 0.7f;  // closed to open

  void lateUpdate() override;

 private:
  bool warned_ = false;
};

}  // namespace engine
