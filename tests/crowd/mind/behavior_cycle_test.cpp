/*
 * Runs the mind's cycle in growing pieces: sensing the surroundings, then whole cycles through
 * processBehavior(), then the snapshot they leave. The scan stores the nearest partners and their
 * distances; accessesSituation() turns them into the b flags, using the Markov chain's current
 * state and the remembered partners. Where a test needs a known action, it cuts the chain down to
 * one state. Chemistry and diet genes decide who is prey, mate or bystander.
 */
#include <gtest/gtest.h>

#include <string>

#include "behavior_world.h"

using namespace social_test;
using Crowd::BehaviorAI;

namespace {

// Diet (0,0,0) feeds on any chemistry with a 0 and mates with diets sharing two genes.
constexpr Genes3 kDiet0{0, 0, 0};
constexpr Genes3 kNoFood{1, 1, 1};  // chemistry nobody with diet 0 feeds on
// Shares no gene with kDiet0, so its holder is no mate for a diet 0 citizen.
constexpr Genes3 kOtherDiet{1, 1, 1};

// The scan goes first, since the second step judges the partners it found and may replace a
// crowded mate.
void perceive(GajoCitizen* c) {
  mind(c).scanNeighbourhood();
  mind(c).accessesSituation();
}

}  // namespace

// bInteract follows the chain's current state, not the presence of a partner: states 5, 6, 9 and
// 10 set it even here, where nobody is around.
TEST(BehaviorCycle, AloneCitizenSensesNoPartner) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  struct Case {
    int state;
    bool interact;
  };
  for (const Case& k : {Case{0, false}, Case{3, false}, Case{5, true}, Case{6, true}, Case{9, true},
                        Case{10, true}, Case{11, false}}) {
    SCOPED_TRACE(k.state);
    mind(c).myMarkov->currentState = k.state;
    perceive(c);
    BehaviorAI& b = mind(c);
    EXPECT_FALSE(b.closestPrey.exists());
    EXPECT_FALSE(b.closestMate.exists());
    EXPECT_FALSE(b.closestProdutor.exists());
    EXPECT_FLOAT_EQ(b.distanceToClosestMate, 999999.f);
    EXPECT_FALSE(b.bPreyExists || b.bMateExists || b.bProdutorExists);
    EXPECT_FALSE(b.bPertoPrey || b.bPertoMate || b.bPertoProdutor || b.bConhecido || b.bDesconhecido);
    EXPECT_EQ(b.bInteract, k.interact);
    EXPECT_EQ(b.bNInteract, !k.interact);
    EXPECT_EQ(c->bNumNeighbours, 0);
  }
}

// The prey is found at all the distances tried, but it is known or unknown only when near. At 5
// times the reach a remembered prey is neither; at 0.99 of it the memory decides which flag is
// set.
TEST(BehaviorCycle, ReachIsStrictAndRememberedPartnersAreKnown) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* prey = w.citizen({50.f, 0.f, 0.f}, {0, 1, 1}, kOtherDiet);
  const float reach = link(c).interactingDistance_max;
  // The cases scale with the reach, so a reach of 0 would put them all at the same spot.
  ASSERT_GT(reach, 0.f);

  struct Case {
    float distance;
    bool remembered;
    bool near, known, unknown;
  };
  for (const Case& k :
       {Case{reach, false, false, false, false}, Case{reach * 0.99f, false, true, false, true},
        Case{reach * 0.99f, true, true, true, false}, Case{reach * 5.f, true, false, false, false}}) {
    SCOPED_TRACE(k.distance);
    prey->transform().setPosition({k.distance, 0.f, 0.f});
    memory(c).listOfInteractionPartners.clear();
    if (k.remembered) memory(c).setInteractionPartner(prey->id, 0.f, Crowd::TypeRelationship::TRADE);
    perceive(c);
    EXPECT_EQ(mind(c).closestPrey.get(), prey);
    EXPECT_TRUE(mind(c).bPreyExists);
    EXPECT_EQ(mind(c).bPertoPrey, k.near);
    EXPECT_EQ(mind(c).bConhecido, k.known);
    EXPECT_EQ(mind(c).bDesconhecido, k.unknown);
    EXPECT_FALSE(mind(c).bMateExists);
  }
}

// Five characters around the mate are tolerated and six are not. The citizen matches its own diet,
// so with no alternative the search has to end with no mate rather than with the citizen itself.
TEST(BehaviorCycle, CrowdedMateIsReplacedByAnotherButNeverBySelf) {
  struct Case {
    int around;  // characters within R of the mate, the mate included
    bool alternative;
    const char* expected;  // "mate", "alt" or "none"
  };
  for (const Case& k : {Case{5, true, "mate"}, Case{6, true, "alt"}, Case{6, false, "none"}}) {
    SCOPED_TRACE(std::to_string(k.around) + (k.alternative ? " with alternative" : " alone"));
    SocialWorld w;
    GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    GajoCitizen* mate = w.citizen({10.f, 0.f, 0.f}, kNoFood, kDiet0);
    // Diet (0,0,1) shares two genes with (0,0,0), enough to mate, but at 30 units it is farther
    // than the mate, so the scan alone would not pick it.
    GajoCitizen* alt = k.alternative ? w.citizen({-30.f, 0.f, 0.f}, kNoFood, {0, 0, 1}) : nullptr;
    // Starting at 1 counts the mate itself: for 6, five bystanders stand at x = 10.4 to 12, and
    // their genes make them neither prey nor mate.
    for (int n = 1; n < k.around; ++n)
      w.citizen({10.f + 0.4f * static_cast<float>(n), 0.f, 0.3f}, kNoFood, kOtherDiet);

    perceive(c);
    GajoCitizen* expected = std::string(k.expected) == "mate"  ? mate
                            : std::string(k.expected) == "alt" ? alt
                                                               : nullptr;
    EXPECT_EQ(mind(c).closestMate.get(), expected);
    EXPECT_EQ(mind(c).bMateExists, expected != nullptr);
    EXPECT_FLOAT_EQ(mind(c).distanceToClosestMate, 10.f);  // left as the scan found it
    EXPECT_FALSE(mind(c).closestPrey.exists());
  }
}

// The switch gates the flags, not the scan: closestProdutor and its distance are filled either
// way. A producer within reach counts as known although nothing was put in memory.
TEST(BehaviorCycle, ProducerIsScannedButSensedOnlyWithProducersOn) {
  for (const bool producersOn : {false, true}) {
    SCOPED_TRACE(producersOn);
    SocialWorld w;
    Crowd::Global::hasProdutores = producersOn;
    GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    w.producer({5.f, 0.f, 0.f}, {1, 1, 1}, {0.f, 0.f, 0.f});  // not food for diet 0
    GajoWorker* food = w.producer({1.f, 0.f, 0.f}, {1, 0, 1}, {0.f, 0.f, 0.f});
    perceive(c);
    EXPECT_EQ(mind(c).closestProdutor.get(), food);
    EXPECT_FLOAT_EQ(mind(c).distanceToClosestProdutor, 1.f);
    EXPECT_EQ(mind(c).bProdutorExists, producersOn);
    EXPECT_EQ(mind(c).bPertoProdutor, producersOn);
    EXPECT_EQ(mind(c).bConhecido, producersOn);
    EXPECT_TRUE(mind(c).bNInteract);
  }
}

// An appraisal of 12 + 0.0025 is cut to a reward of 9 and teaches 0.9, while 9.9875 + 0.0025 =
// 9.99 passes uncut and teaches 0.999. The capped reward is thus the lower of the two.
TEST(BehaviorCycle, LearningGetsTheCappedRewardOverTen) {
  struct Case {
    float carried;
    float learned;
  };
  // With the drives far above their thresholds the urgency is 0, and resting
  // leaves a motivation of 1/100, so the appraisal is the carried success + 0.0025.
  for (const Case& k : {Case{12.f, 0.9f}, Case{9.9875f, 0.999f}}) {
    SCOPED_TRACE(k.carried);
    SocialWorld w;
    GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    BehaviorAI& b = mind(c);
    // One state that always rests, from a transition at probability 0.
    b.myMarkov->stateList.resize(1);
    b.myMarkov->stateList[0].transicoes.clear();
    // As the transition starts at 0, the probability read after the cycle is the learned value
    // itself.
    b.myMarkov->stateList[0].addTransition(0, nullptr, 0.f);
    body(c).energy = body(c).connectedness = 1e6f;
    b.sucessoAccaoAnterior = k.carried;

    b.processBehavior();
    EXPECT_EQ(b.actionPerformed, 0);
    EXPECT_NEAR(b.myMarkov->stateList[0].transicoes[0].probabilidade, k.learned, 1e-5f);
    EXPECT_NEAR(b.reward, k.learned * 10.f, 1e-4f);
    EXPECT_EQ(b.lastActionPerformed, 0);
  }
}

TEST(BehaviorSnapshot, AfterACycleAndAfterCleaning) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({3.f, 0.f, 4.f}, kNoFood, kDiet0);
  BehaviorAI& b = mind(c);
  b.myMarkov->stateList.resize(1);
  // With no transitions to choose from, the cycle rests in state 0, hence the name Still below.
  b.myMarkov->stateList[0].transicoes.clear();
  memory(c).numeroInteracoes = 2;
  memory(c).totalInteractionsN = 3;
  memory(c).totalCooperativeInteractionsW = 1;

  b.processBehavior();
  // A reference, so the checks after cleanMemoria() and after the zombie cycle read the refreshed
  // snapshot.
  const BehaviorAI::Snapshot& s = b.snapshot;
  EXPECT_EQ(s.action, "Still");
  EXPECT_EQ(s.actionPerformed, 0);
  EXPECT_EQ(s.iEstado, GajoCitizen::GajoState::VIVO);
  EXPECT_FLOAT_EQ(s.position.x, c->transform().position().x);
  EXPECT_FLOAT_EQ(s.position.z, c->transform().position().z);
  EXPECT_EQ(s.energy, body(c).energy);
  EXPECT_EQ(s.chemicals.y, body(c).chemicals[1]);
  EXPECT_EQ(s.mood, b.psy->mood);
  EXPECT_EQ(s.personality, b.psy->personality);
  EXPECT_EQ(s.energyTolerance, static_cast<float>(c->blueprint->getEnergyTolerance()));
  EXPECT_EQ(s.numeroInteracoes, 2);
  EXPECT_EQ(s.totalInteractionsN, 3);
  EXPECT_EQ(s.totalCooperativeInteractionsW, 1);
  // The snapshot holds the genome itself, so a recombination shows through it.
  EXPECT_EQ(s.blueprint.get(), c->blueprint->dna.get());
  (*c->blueprint->dna)[0] ^= 1;
  EXPECT_EQ((*s.blueprint)[0], (*c->blueprint->dna)[0]);

  b.cleanMemoria();
  EXPECT_EQ(s.action, "Move");
  EXPECT_EQ(s.actionPerformed, 1);
  EXPECT_EQ(s.numeroInteracoes, 0);
  EXPECT_EQ(s.totalInteractionsN, 0);
  EXPECT_EQ(s.totalCooperativeInteractionsW, 0);
  EXPECT_EQ(s.typeOfInteraction, Crowd::TypeRelationship::VOID);

  // A zombie only refreshes its snapshot, as "Move", wherever it walks.
  c->iEstado = GajoCitizen::GajoState::ZOMBIE;
  const float energy = body(c).energy;
  c->transform().setPosition({7.f, 0.f, 1.f});
  // State 0 would be named Still, so reading Move afterwards shows that a zombie's name does not
  // come from the state.
  b.actionPerformed = 0;
  b.processBehavior();
  EXPECT_EQ(s.action, "Move");
  EXPECT_FLOAT_EQ(s.position.x, 7.f);
  EXPECT_EQ(body(c).energy, energy);
  EXPECT_EQ(s.iEstado, GajoCitizen::GajoState::ZOMBIE);
}

// registaMemoria() is called directly, with the state and the remembered outcome written by hand.
// In states 7 and 11 the gain splits cooperative outcomes: 2 and 1.5 win, 1 loses. Without
// cooperation the gain is ignored, so 5 still gives an NCoop name.
TEST(BehaviorSnapshot, ActionNamesFollowTheChosenStateAndOutcome) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  struct Case {
    int state;
    bool cooperative;
    float gain;
    const char* name;
  };
  // The order matters: the rows for -1 and 13 expect the name left by the last state 11 row, so
  // they must stay behind it.
  const Case cases[] = {
      {0, false, 0.f, "Still"},
      {1, false, 0.f, "Move"},
      {2, false, 0.f, "Move"},
      {12, false, 0.f, "Move"},
      {3, false, 0.f, "Wander"},
      {4, false, 0.f, "Attempt_Social_Start"},
      {5, false, 0.f, "Attempt_Social_Conhecido"},
      {6, false, 0.f, "Attempt_Social_Desconhecido"},
      {7, true, 2.f, "Attempt_Social_Coop_Win"},
      {7, true, 1.f, "Attempt_Social_Coop_Lose"},
      {7, false, 5.f, "Attempt_Social_NCoop"},
      {8, false, 0.f, "Trade_Begin"},
      {9, false, 0.f, "Trade_Conhecido"},
      {10, false, 0.f, "Trade_Desconhecido"},
      {11, true, 1.5f, "Trade_Coop_Win"},
      {11, true, 1.f, "Trade_Coop_Lose"},
      {11, false, 5.f, "Trade_NCoop"},
      {-1, false, 0.f, "Trade_NCoop"},  // other values keep the last name
      {13, false, 0.f, "Trade_NCoop"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    mind(c).actionPerformed = k.state;
    memory(c).isCooperativeInteractionC = k.cooperative;
    memory(c).ganhoTradingOrSocializing = k.gain;
    mind(c).registaMemoria();
    EXPECT_EQ(mind(c).snapshot.action, k.name);
    // The number is stored even when the name is kept, so -1 goes with Trade_NCoop.
    EXPECT_EQ(mind(c).snapshot.actionPerformed, k.state);
  }
}
