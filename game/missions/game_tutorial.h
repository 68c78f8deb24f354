#pragma once
// A step-by-step tutorial: one panel per step, dismissed in order; 3 s after
// a step is dismissed the next one shows, and 3 s after the last the
// tutorial's objective is reported done.
#include <cstdint>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace engine {
class GameObject;
}

class GameTutorial : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> Instruction;  // one panel per step, in order
  engine::Ref<engine::GameObject> MsgPanel;
  bool nextMsg = false;  // the current step may be dismissed
  std::int32_t x = 0;    // number of the step that may be dismissed next, from 1

  void start() override;
  // Called with the number of the step being finished; others are ignored.
  void ShowInstruction(int count);
  engine::Routine ShowNextMsg(int n);

 private:
  void showStep(int step) const;
};
