/*
 * Translates a citizen's interaction state into animator parameters and supplies two behaviours
 * that controller states can carry. anima() reads interactionState, reaches the animator through
 * the owner's walker, and mostly raises flags without lowering those of an earlier call. The flags
 * fall again when the animator leaves a state carrying ResetVariablesInteraction, so the two
 * halves must agree on the set of flags.
 */
#include "crowd/body/interaction_animations.h"

#include "crowd/body/walker_ai.h"
#include "crowd/population/gajo_citizen.h"
#include "platform/animation/animator.h"

namespace Crowd {
namespace {

// Resolved when a controller is bound, so a write does no lookup.
const engine::AnimatorParam kAction{engine::animatorHash("action")};
const engine::AnimatorParam kAtaca{engine::animatorHash("ataca")};
const engine::AnimatorParam kMate{engine::animatorHash("mate")};
const engine::AnimatorParam kInteract{engine::animatorHash("interact")};
const engine::AnimatorParam kNoInitiativeWin{engine::animatorHash("noInitiativeWin")};
const engine::AnimatorParam kNoInitiativeLose{engine::animatorHash("noInitiativeLose")};
const engine::AnimatorParam kInitiativeWin{engine::animatorHash("initiativeWin")};
const engine::AnimatorParam kInitiativeLose{engine::animatorHash("initiativeLose")};

// Looked up afresh on each call, so a walker or animator replaced in the meantime is picked up.
// Null when the owner is gone or has no walker.
engine::Animator* animatorOf(const engine::Ref<GajoCitizen>& owner) {
  GajoCitizen* g = owner.get();
  if (!g) return nullptr;
  WalkerAI* w = g->walker.get();
  return w ? w->Animacao().get() : nullptr;
}

// Registered at static initialisation: this file is linked whenever a
// citizen's action catalogue is, before any controller is loaded.
[[maybe_unused]] const bool kRegistered = (registerInteractionStateBehaviours(), true);

}  // namespace

InteractionAnimations::InteractionAnimations(engine::Ref<GajoCitizen> owner) : _owner(owner) {}

void InteractionAnimations::anima() {
  engine::Animator* a = animatorOf(_owner);
  if (!a) return;
  using S = MyState;
  // The eight outcome states, 0 to 7, write flags only and leave "action" at its last value. From
  // REPOUSO on, "action" is the enum value minus 7: ATACA is 14 and writes 7.
  switch (interactionState) {
    case S::ATACK_NOinitiative_LOSE:
      a->setBool(kNoInitiativeLose, true);
      a->setBool(kAtaca, true);
      break;
    case S::ATACK_NOinitiative_WIN:
      a->setBool(kNoInitiativeWin, true);
      a->setBool(kAtaca, true);
      break;
    case S::ATACK_YESinitiative_LOSE:
      a->setBool(kInitiativeLose, true);
      a->setBool(kAtaca, true);
      break;
    case S::ATACK_YESinitiative_WIN:
      a->setBool(kInitiativeWin, true);
      a->setBool(kAtaca, true);
      break;
    // The losing courtships clear "initiativeLose" rather than set a flag.
    case S::MATE_NOinitiative_LOSE:
    case S::MATE_YESinitiative_LOSE:
      a->setBool(kInitiativeLose, false);
      a->setBool(kMate, true);
      break;
    case S::MATE_NOinitiative_WIN:
      a->setBool(kNoInitiativeWin, true);
      a->setBool(kMate, true);
      break;
    case S::MATE_YESinitiative_WIN:
      a->setBool(kInitiativeWin, true);
      a->setBool(kMate, true);
      break;
    // Only the integer is written here, as for ATACAPRODUTOR: an "ataca" or "mate" raised by an
    // earlier call stays up.
    case S::REPOUSO: a->setInteger(kAction, 1); break;
    case S::CONHECIDO:
      a->setInteger(kAction, 2);
      a->setBool(kMate, true);
      break;
    case S::DESCONHECIDO:
      a->setInteger(kAction, 3);
      a->setBool(kMate, true);
      break;
    case S::ATTEMPTMATE:
      a->setInteger(kAction, 4);
      a->setBool(kMate, true);
      break;
    case S::PREYCONHECIDA:
      a->setInteger(kAction, 5);
      a->setBool(kAtaca, true);
      break;
    case S::PREYDESCONHECIDA:
      a->setInteger(kAction, 6);
      a->setBool(kAtaca, true);
      break;
    case S::ATACA:
      a->setInteger(kAction, 7);
      a->setBool(kAtaca, true);
      break;
    case S::ATACAPRODUTOR: a->setInteger(kAction, 8); break;
    default: break;
  }
}

void ResetVariablesInteraction::onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&,
                                            int) {
  // A flag newly raised in anima() must join this list, or it stays up after the encounter.
  // "action" is an integer and keeps its value.
  for (const engine::AnimatorParam* p :
       {&kAtaca, &kMate, &kInteract, &kNoInitiativeWin, &kNoInitiativeLose, &kInitiativeWin, &kInitiativeLose})
    animator.setBool(*p, false);
}

void RootMotionOff::onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  animator.setApplyRootMotion(false);
}

// Turns root motion on whatever it was before entry; the earlier setting is not remembered.
void RootMotionOff::onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  animator.setApplyRootMotion(true);
}

// The string, not the C++ type name, is the registered key, so renaming a class must leave its
// string alone.
void registerInteractionStateBehaviours() {
  engine::StateMachineBehaviours::registerType<ResetVariablesInteraction>("ResetVariablesInteraction");
  engine::StateMachineBehaviours::registerType<RootMotionOff>("RootMotionOff");
}

}  // namespace Crowd
