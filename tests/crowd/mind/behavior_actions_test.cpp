/*
 * Calls performAction() with chosen state numbers and checks what it leaves behind: goal distance,
 * walk target, partner record, log and link. Partners are planted in closestMate and closestPrey
 * by hand or found by scanNeighbourhood(), so the Markov chain has no say in which state runs.
 * Walking to food stores the real distance instead of the fixed 0 or 100. The last test runs no
 * action and moves a linked partner across the reach.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "behavior_world.h"
#include "crowd/body/interaction_animations.h"
#include "platform/log/log.h"

using namespace social_test;
using Crowd::BehaviorAI;

namespace {

constexpr Genes3 kDiet0{0, 0, 0};
constexpr Genes3 kNoFood{1, 1, 1};
constexpr Genes3 kFood{0, 1, 1};

// Engaging leaves the goal distance at 0; wandering at 100.
constexpr float kEngaged = 0.f;
constexpr float kWandered = 100.f;

}  // namespace

// The repeat counter belongs to the partner, not to the state: run 2 acts on the prey with state
// 10, then 11, and the third action wanders. Another partner in between starts the count again, so
// in run 1 m1 is engaged a third time after m2.
TEST(BehaviorStateActions, SamePartnerIsActedOnAtMostTwiceInARow) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* m1 = w.citizen({1.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* m2 = w.citizen({0.f, 0.f, 1.f}, kNoFood, kDiet0);
  GajoCitizen* prey = w.citizen({-1.f, 0.f, 0.f}, kFood, {1, 1, 1});
  struct Step {
    int state;
    GajoCitizen* partner;
    float goalDistance;
  };
  const std::vector<std::vector<Step>> runs = {
      {{7, m1, kEngaged}, {7, m1, kEngaged}, {7, m1, kWandered}, {7, m1, kWandered}},
      {{7, m1, kEngaged}, {7, m1, kEngaged}, {7, m2, kEngaged}, {7, m1, kEngaged}},
      {{10, prey, kEngaged}, {11, prey, kEngaged}, {10, prey, kWandered}},
      {{11, prey, kEngaged}, {7, m1, kEngaged}, {11, prey, kEngaged}},
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // A run must not inherit the count of the one before: run 0 ends with m1, the partner run 1
    // starts with.
    mind(c).previousPartnerID = -1;
    mind(c).qtInteractionsWithThisPartner = 0;
    for (std::size_t k = 0; k < runs[r].size(); ++k) {
      SCOPED_TRACE("run " + std::to_string(r) + " step " + std::to_string(k));
      const Step& s = runs[r][k];
      BehaviorAI& b = mind(c);
      // The partner the state needs is set and the other cleared, because the mind still holds
      // both from the previous step.
      b.closestMate = s.state == 7 ? s.partner : nullptr;
      b.closestPrey = s.state == 7 ? nullptr : s.partner;
      b.distanceToClosestPrey = b.closestPrey.exists() ? 1.f : 999999.f;
      b.performAction(s.state);
      EXPECT_FLOAT_EQ(b.distanciaObjectivo, s.goalDistance);
      // A wandering step records the partner too, so it does not end the streak: run 0 wanders at
      // step 2 and again at step 3.
      EXPECT_EQ(b.previousPartnerID, s.partner->id);
      link(c).stop();
    }
  }
}

// Prey wins a tie: a producer at 4 beats prey at 6, but at 6 against 6 the citizen walks to the
// prey.
TEST(BehaviorStateActions, MovingToFoodPrefersTheNearerProducer) {
  struct Case {
    float producerAt, preyAt;
    bool toProducer;
  };
  for (const Case& k : {Case{4.f, 6.f, true}, Case{6.f, 6.f, false}, Case{7.f, 6.f, false}}) {
    SCOPED_TRACE(k.producerAt);
    SocialWorld w;
    GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    GajoCitizen* prey = w.citizen({-k.preyAt, 0.f, 0.f}, kFood, {1, 1, 1});
    GajoWorker* producer = w.producer({0.f, 0.f, k.producerAt}, {0, 0, 0}, {0.f, 0.f, 0.f});
    mind(c).scanNeighbourhood();
    ASSERT_EQ(mind(c).closestPrey.get(), prey);
    ASSERT_EQ(mind(c).closestProdutor.get(), producer);

    mind(c).performAction(2);
    const engine::Vec3 goal = k.toProducer ? producer->transform().position() : prey->transform().position();
    EXPECT_NEAR(engine::distance(c->walker->target(), goal), 0.f, 0.1f);
    EXPECT_FLOAT_EQ(mind(c).distanciaObjectivo, k.toProducer ? k.producerAt : k.preyAt);
    EXPECT_EQ(mind(c).valueRet, 0.f);
    EXPECT_FALSE(link(c).isInteracting);
  }
}

// The motivation follows from the goal distance: 100 gives 1/100 = 0.01 and 0 gives 1. State 42
// wanders just as 3 and 12 do.
TEST(BehaviorStateActions, WanderingAndEngagingSetTheGoalDistanceTheAppraisalReads) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* prey = w.citizen({1.f, 0.f, 0.f}, kFood, {1, 1, 1});
  c->walker->preferedPosition = {30.f, 0.f, 0.f};
  struct Case {
    int state;
    float valueRet, goalDistance, motivation;
    Crowd::InteractionAnimations::MyState animation;
  };
  using A = Crowd::InteractionAnimations::MyState;
  for (const Case& k :
       {Case{3, -0.01f, 100.f, 0.01f, A::REPOUSO}, Case{12, -0.01f, 100.f, 0.01f, A::REPOUSO},
        Case{42, -0.01f, 100.f, 0.01f, A::REPOUSO}, Case{10, 0.f, 0.f, 1.f, A::PREYDESCONHECIDA},
        Case{0, 0.f, 100.f, 0.01f, A::REPOUSO}}) {
    SCOPED_TRACE(k.state);
    mind(c).closestPrey = prey;
    memory(c).typeOfInteraction = Crowd::TypeRelationship::VOID;
    mind(c).performAction(k.state);
    EXPECT_FLOAT_EQ(mind(c).valueRet, k.valueRet);
    EXPECT_FLOAT_EQ(mind(c).distanciaObjectivo, k.goalDistance);
    EXPECT_FLOAT_EQ(mind(c).rewards->mot(), k.motivation);
    EXPECT_EQ(mind(c).actions->myanimations->interactionState, k.animation);
    // State 0 ends at the same goal distance without the walk, so it is kept out of these checks.
    if (k.goalDistance == 100.f && k.state != 0) {
      EXPECT_EQ(c->whatAmIDoing, Crowd::Actions::TypeOfActionBeingPerformed::MOVE);
      EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 1.f);  // the walk after the wander
      EXPECT_NEAR(engine::distance(c->walker->target(), {30.f, 0.f, 0.f}), 0.f, 0.1f);
    }
    // State 0 runs right after state 10 with no stop() between them, so this also requires resting
    // to end the link.
    EXPECT_EQ(link(c).isInteracting, k.state == 10);
  }
}

// No scan runs and no partner is planted, so each state in the table finds its partner missing and
// logs a single error.
TEST(BehaviorStateActions, MissingPartnerIsLoggedWithTheLifeState) {
  struct Case {
    int state;
    const char* text;
  };
  const Case cases[] = {
      {1, "Move MATE mas sem closestMate VIVOplease increase the size of the population?"},
      {4, "~FOUND MATE mas sem closestMate VIVO"},
      {5, "CONHECIDO mas sem closestMate VIVO"},
      {6, "DESCONHECIDO mas sem closestMate VIVO"},
      {9, "Conhecido Prey Prey mas sem closestPreyVIVO"},
      {10, "DesConhecido Prey mas sem closestPreyVIVO"},
  };
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.state);
    // A new capture per state keeps the counts from adding up over the loop.
    engine::ScopedCapture log;
    mind(c).performAction(k.state);
    EXPECT_EQ(log->countText(k.text), 1u);
    EXPECT_EQ(log->count(engine::LogLevel::Error), 1u);
    EXPECT_FALSE(link(c).isInteracting);
  }
  // Without a prey or a nearer producer an attack only rests.
  engine::ScopedCapture log;
  mind(c).performAction(11);
  EXPECT_EQ(log->count(engine::LogLevel::Error), 0u);
  EXPECT_FLOAT_EQ(mind(c).distanciaObjectivo, 100.f);
  EXPECT_FALSE(link(c).isInteracting);
}

// A partner at exactly interactingDistance_max stays linked and one 0.01 farther does not. Sensing
// in the cycle tests is stricter: a prey at exactly that distance is not near.
TEST(BehaviorStateActions, LinkIsDroppedWhenThePartnerWalkedAway) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* other = w.citizen({1.f, 0.f, 0.f}, kNoFood, kDiet0);
  link(c).start(other, 3.f);
  const float reach = link(c).interactingDistance_max;

  other->transform().setPosition({reach, 0.f, 0.f});
  mind(c).seEstaEmInteracaoFinalizaPoruqeEstaLonge();
  EXPECT_TRUE(link(c).isInteracting);
  other->transform().setPosition({reach + 0.01f, 0.f, 0.f});
  mind(c).seEstaEmInteracaoFinalizaPoruqeEstaLonge();
  EXPECT_FALSE(link(c).isInteracting);
  // Both ends must be released, or the other citizen would stay bound to a partner that has left.
  EXPECT_FALSE(link(other).isInteracting);
  EXPECT_FALSE(link(c).interactingPartner().exists());

  mind(c).setDistanciaObjectivo(42.f);
  EXPECT_FLOAT_EQ(mind(c).distanciaObjectivo, 42.f);
}
