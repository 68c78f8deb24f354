#pragma once
// What a citizen's encounter looks like: the interaction-animation state and
// its translation into the animator's "action" integer and outcome flags, plus
// the two state behaviours the characters' controller attaches to its states.
#include <cstdint>

#include "platform/animation/state_machine_behaviour.h"
#include "platform/core/handle.h"

namespace Crowd {

class GajoCitizen;

class InteractionAnimations {
 public:
  enum class MyState : std::int32_t {
    ATACK_NOinitiative_LOSE = 0,
    ATACK_NOinitiative_WIN = 1,
    ATACK_YESinitiative_LOSE = 2,
    ATACK_YESinitiative_WIN = 3,
    MATE_NOinitiative_LOSE = 4,
    MATE_NOinitiative_WIN = 5,
    MATE_YESinitiative_LOSE = 6,
    MATE_YESinitiative_WIN = 7,
    REPOUSO = 8,
    CONHECIDO = 9,
    DESCONHECIDO = 10,
    ATTEMPTMATE = 11,
    PREYCONHECIDA = 12,
    PREYDESCONHECIDA = 13,
    ATACA = 14,
    ATACAPRODUTOR = 15,
  };

  MyState interactionState = MyState::ATACK_NOinitiative_LOSE;  // shown at the next anima()
  engine::Ref<GajoCitizen> _owner;                              // not owned

  explicit InteractionAnimations(engine::Ref<GajoCitizen> owner);

  // Writes the parameters of interactionState to the owner's walker's
  // animator; never clears the flags of earlier calls.
  void anima();
};

// Clears the interaction flags when the state carrying it is left.
class ResetVariablesInteraction : public engine::StateMachineBehaviour {
 public:
  void onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                   int layerIndex) override;
};

// Root motion off while the state carrying it plays.
class RootMotionOff : public engine::StateMachineBehaviour {
 public:
  void onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                    int layerIndex) override;
  void onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                   int layerIndex) override;
};

// Registers both behaviours under their names ("ResetVariablesInteraction",
// "RootMotionOff"). Runs at static initialisation whenever this file is
// linked; call it again before loading a controller when in doubt.
void registerInteractionStateBehaviours();

}  // namespace Crowd
