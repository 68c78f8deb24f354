#pragma once
// What finishes a tutorial step of the levels file: the player's car reaching
// a point, or the player using an action. Either tells the level's
// GameTutorial that step `step` is done.
#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/input/input_actions.h"

class GameTutorial;

namespace content {

// A trigger volume on the tutorial's object: the car inside it finishes the
// step, also when it was already standing there as the step came up.
class TutorialPointStep : public engine::Component {
 public:
  engine::Ref<GameTutorial> tutorial;
  int step = 1;  // from 1

  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerStay(engine::Collider& other) override;
};

// Finishes the step when the action is pressed.
class TutorialActionStep : public engine::Component {
 public:
  engine::Ref<GameTutorial> tutorial;
  int step = 1;
  engine::Action action = engine::Action::Confirm;

  void update() override;
};

// The action of that name ("NextCamera"); false when there is none.
bool actionByName(const std::string& name, engine::Action& out);

}  // namespace content
