#pragma once
// The game's demo mode and the tests' player: plays the running level as a
// person would, through the same input actions and buttons. It follows the
// level controller's current objective: drives to each tutorial step's point
// (or uses its action), parks in each bay the way the bay asks and holds
// still while the bay fills and the passenger boards, and confirms the fare
// bill. In a free drive it tours the city from junction to junction.
#include <optional>

#include "content/autoplay/autopilot.h"
#include "content/levels/level_file.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/input/input_actions.h"
#include "platform/vehicle/car_controller.h"

class Tallo_GameController;
class GameTutorial;

namespace content {

class AutoplayPlayer : public engine::Component {
 public:
  // The running level's record from the levels file; none in a free drive.
  std::optional<LevelSpec> level;
  float billDelay = 1.5f;  // s a player takes to read the bill before pressing OK

  void start() override;
  void update() override;
  void fixedUpdate() override;

 private:
  bool attach();
  void followObjective(int index);
  void tour();

  engine::Ref<Tallo_GameController> controller_;
  engine::Ref<Autopilot> autopilot_;
  engine::Ref<engine::GameObject> car_;
  engine::Ref<GameTutorial> tutorial_;  // found once per objective: a scene-wide search each frame is costly
  int objective_ = -1;  // the objective being played, from 0
  int step_ = 0;        // the tutorial step aimed at, from 1
  float billShownAt_ = -1.f;
  bool billConfirmed_ = false;
  int tourTarget_ = -1;
  engine::Action pendingAction_ = engine::Action::Count;  // a tutorial action to press
  engine::Action heldAction_ = engine::Action::Count;     // pressed at the last physics step

};

// Adds the player to a gameplay scene that has just been built.
void attachAutoplayPlayer(engine::World& world);

}  // namespace content
