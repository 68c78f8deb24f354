/*
 * Two components watch for the player's deed, one through trigger callbacks and one by polling
 * input each update, and both report it through ShowInstruction with their own step number.
 */
#include "content/gameplay/tutorial_steps.h"

#include "game/missions/game_tutorial.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace content {

// The tag is read from the rigidbody's object, so a hit by one of the car's child colliders counts
// too.
void TutorialPointStep::onTriggerEnter(engine::Collider& other) {
  engine::Rigidbody* body = other.attachedRigidbody();
  if (!body || !body->gameObject().compareTag("Player")) return;
  if (GameTutorial* t = tutorial.get()) t->ShowInstruction(step);
}

// The tutorial ignores the calls until this step is the one shown.
void TutorialPointStep::onTriggerStay(engine::Collider& other) { onTriggerEnter(other); }

void TutorialActionStep::update() {
  if (world().system<engine::InputActions>().pressed(action))
    if (GameTutorial* t = tutorial.get()) t->ShowInstruction(step);
}

// When no name matches, out keeps its old value.
bool actionByName(const std::string& name, engine::Action& out) {
  for (int i = 0; i < engine::kActionCount; ++i) {
    const auto a = static_cast<engine::Action>(i);
    if (engine::actionName(a) == name) {
      out = a;
      return true;
    }
  }
  return false;
}

}  // namespace content
