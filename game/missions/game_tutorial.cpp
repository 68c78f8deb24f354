/*
 * Runs the panels in a fixed cycle: ShowInstruction hides the current one and starts a timed
 * routine, which either shows the next and sets nextMsg again or, after the last, reports the
 * task. x advances as soon as a step is dismissed, while nextMsg blocks further dismissals during
 * the delay.
 */
#include "game/missions/game_tutorial.h"

#include "game/session/game_manager.h"
#include "platform/core/game_object.h"
#include "platform/loop/time.h"

namespace {
constexpr double kNextStepDelay = 3.0;  // s
}

void GameTutorial::start() {
  if (MsgPanel) MsgPanel->setActive(true);
  showStep(1);
  nextMsg = true;
  x += 1;
}

// Steps count from 1 and the panels from 0, so step 1 shows Instruction[0]; a step outside the
// list shows nothing.
void GameTutorial::showStep(int step) const {
  if (step < 1 || static_cast<std::size_t>(step) > Instruction.size()) return;
  if (engine::GameObject* panel = Instruction[static_cast<std::size_t>(step - 1)].get())
    panel->setActive(true);
}

void GameTutorial::ShowInstruction(int count) {
  if (!nextMsg || count != x) return;
  x = count + 1;
  // Normal speed is restored before the routine starts, since its wait is counted in game time.
  engine::Time::setTimeScale(1.f);
  if (MsgPanel) MsgPanel->setActive(false);
  if (count >= 1 && static_cast<std::size_t>(count) <= Instruction.size())
    if (engine::GameObject* panel = Instruction[static_cast<std::size_t>(count - 1)].get())
      panel->setActive(false);
  nextMsg = false;
  startRoutine(ShowNextMsg(count));
}

engine::Routine GameTutorial::ShowNextMsg(int n) {
  co_await engine::WaitSeconds{kNextStepDelay};
  if (n == static_cast<int>(Instruction.size())) {
    GameManager::Instance().TaskComplete();
  } else {
    if (MsgPanel) MsgPanel->setActive(true);
    showStep(n + 1);
    nextMsg = true;
  }
}
