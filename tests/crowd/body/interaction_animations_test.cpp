/*
 * Checks how an interaction state becomes animator parameters: a test sets interactionState, calls
 * anima(), then reads the flags and the "action" integer back from the citizen's animator. That
 * animator is the state everything here shares, and its flags pile up from one call to the next,
 * so a case that wants a clean start has to reset it first. The last test creates two state
 * behaviours by name and drives their enter and exit calls by hand, without playing the states
 * they would hang on.
 */
#include "crowd/body/interaction_animations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../mind/behavior_world.h"
#include "platform/animation/state_machine_behaviour.h"

using namespace social_test;
using S = Crowd::InteractionAnimations::MyState;

namespace {

// The order matters: flagsSet() reports names in this order and the results are compared as
// ordered vectors, so an expected list has to put "ataca" before "mate" and "mate" before
// "noInitiativeWin".
const char* const kFlags[] = {
    "ataca", "mate", "interact", "noInitiativeWin", "noInitiativeLose", "initiativeWin", "initiativeLose"};

std::vector<std::string> flagsSet(const engine::Animator& a) {
  std::vector<std::string> out;
  for (const char* f : kFlags)
    if (a.getBool(f)) out.emplace_back(f);
  return out;
}

}  // namespace

TEST(InteractionAnimations, EachStateWritesItsParameters) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, {1, 1, 1}, {0, 0, 0});
  Crowd::InteractionAnimations& ia = *mind(c).actions->myanimations;
  engine::Animator& a = animator(c);
  struct Case {
    S state;
    int action;  // -1: left at its default
    std::vector<std::string> flags;
  };
  // The last two rows cast 16 and -3 to the state type and expect no flag and an untouched
  // "action".
  const Case cases[] = {
      {S::ATACK_NOinitiative_LOSE, -1, {"ataca", "noInitiativeLose"}},
      {S::ATACK_NOinitiative_WIN, -1, {"ataca", "noInitiativeWin"}},
      {S::ATACK_YESinitiative_LOSE, -1, {"ataca", "initiativeLose"}},
      {S::ATACK_YESinitiative_WIN, -1, {"ataca", "initiativeWin"}},
      {S::MATE_NOinitiative_LOSE, -1, {"mate"}},
      {S::MATE_NOinitiative_WIN, -1, {"mate", "noInitiativeWin"}},
      {S::MATE_YESinitiative_LOSE, -1, {"mate"}},
      {S::MATE_YESinitiative_WIN, -1, {"mate", "initiativeWin"}},
      {S::REPOUSO, 1, {}},
      {S::CONHECIDO, 2, {"mate"}},
      {S::DESCONHECIDO, 3, {"mate"}},
      {S::ATTEMPTMATE, 4, {"mate"}},
      {S::PREYCONHECIDA, 5, {"ataca"}},
      {S::PREYDESCONHECIDA, 6, {"ataca"}},
      {S::ATACA, 7, {"ataca"}},
      {S::ATACAPRODUTOR, 8, {}},
      {static_cast<S>(16), -1, {}},
      {static_cast<S>(-3), -1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.state));
    // anima() leaves flags of earlier states set, so without this the "ataca" of the first four
    // rows would still show in the courtship rows.
    a.rebind();
    const int defaultAction = a.getInteger("action");
    ia.interactionState = k.state;
    ia.anima();
    // Rows with -1 compare against the value read just before the call, so they hold whatever
    // default the controller gives "action".
    EXPECT_EQ(a.getInteger("action"), k.action < 0 ? defaultAction : k.action);
    EXPECT_EQ(flagsSet(a), k.flags);
  }
}

TEST(InteractionAnimations, EarlierFlagsStayUntilCleared) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, {1, 1, 1}, {0, 0, 0});
  Crowd::InteractionAnimations& ia = *mind(c).actions->myanimations;
  engine::Animator& a = animator(c);

  ia.interactionState = S::ATACK_YESinitiative_LOSE;
  ia.anima();
  ia.interactionState = S::MATE_NOinitiative_LOSE;  // a losing courtship turns the attack's loss off
  ia.anima();
  // "ataca" survives because the courtship state does not write it; only "initiativeLose" is gone.
  EXPECT_EQ(flagsSet(a), (std::vector<std::string>{"ataca", "mate"}));
  ia.interactionState = S::ATACAPRODUTOR;
  ia.anima();
  EXPECT_EQ(a.getInteger("action"), 8);
  EXPECT_TRUE(a.getBool("ataca"));

  // The idle reset clears all seven flags at once, and only when one is set.
  a.setBool("interact", true);
  link(c).resetInteractionAnimationVariables();
  EXPECT_TRUE(flagsSet(a).empty());

  // A citizen without an animator is left alone.
  GajoCitizen* still = w.citizen({5.f, 0.f, 0.f}, {1, 1, 1}, {0, 0, 0}, /*animated=*/false);
  mind(still).actions->myanimations->interactionState = S::ATACA;
  mind(still).actions->myanimations->anima();
  link(still).resetInteractionAnimationVariables();
}

TEST(InteractionAnimations, StateBehavioursClearFlagsAndHoldRootMotion) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, {1, 1, 1}, {0, 0, 0});
  engine::Animator& a = animator(c);
  ASSERT_TRUE(engine::StateMachineBehaviours::isRegistered("ResetVariablesInteraction"));
  ASSERT_TRUE(engine::StateMachineBehaviours::isRegistered("RootMotionOff"));

  // Raising all seven means a flag the behaviour missed would show up in the list below.
  for (const char* f : kFlags) a.setBool(f, true);
  const engine::AnimatorStateInfo info = a.getCurrentAnimatorStateInfo(0);
  engine::StateMachineBehaviours::create("ResetVariablesInteraction")->onStateExit(a, info, 0);
  EXPECT_TRUE(flagsSet(a).empty());

  auto rootMotion = engine::StateMachineBehaviours::create("RootMotionOff");
  // Set by hand so that the false read after entry can only come from the behaviour.
  a.setApplyRootMotion(true);
  rootMotion->onStateEnter(a, info, 0);
  EXPECT_FALSE(a.applyRootMotion());
  rootMotion->onStateExit(a, info, 0);
  EXPECT_TRUE(a.applyRootMotion());
}
