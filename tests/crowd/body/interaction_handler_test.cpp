/*
 * Exercises the link between two citizens, or between a citizen and a producer, and the memory a
 * citizen keeps of its partners. Starting a link from one citizen sets up both sides: state,
 * decision wait, memory counts and the "interact" flag; stopping it from one side releases both. A
 * link also ends by itself once the world has run long enough, or when the partners are too far
 * apart. The memory tests call setInteractionPartner() directly, so the tallies can be followed
 * call by call without a running link.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../mind/behavior_world.h"

using namespace social_test;
using Crowd::InteractionHandler;
using Crowd::TypeRelationship;
using LinkState = Crowd::InteractionHandler::InteractionState;

namespace {

constexpr Genes3 kDiet0{0, 0, 0};
constexpr Genes3 kNoFood{1, 1, 1};

// The world has to stay the first member: members are initialised in declaration order, and both
// citizens are spawned from it.
struct Pair {
  SocialWorld w;
  GajoCitizen* a = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* b = w.citizen({1.f, 0.f, 0.f}, kNoFood, kDiet0);
};

}  // namespace

TEST(InteractionLink, StartTouchesBothParties) {
  Pair p;
  // The partner is expected to end at 6 below, so a start() that merely copied the parent's 7
  // would fail.
  mind(p.a).myMarkov->currentState = 7;
  const float ca = body(p.a).connectedness, cb = body(p.b).connectedness;

  link(p.a).start(p.b, 1.f);
  for (GajoCitizen* g : {p.a, p.b}) {
    SCOPED_TRACE(g == p.a ? "parent" : "partner");
    EXPECT_EQ(link(g).interactionState, LinkState::WANTS_TO_GET_LINK);
    EXPECT_TRUE(link(g).isInteracting);
    EXPECT_FLOAT_EQ(mind(g).dispatcherSpeed, 2.f);  // a one-second link holds for two
    EXPECT_EQ(memory(g).numeroInteracoes, 1);
    EXPECT_FLOAT_EQ(memory(g).duracaoMediaInteracoes, 1.f);
    EXPECT_TRUE(animator(g).getBool("interact"));
    EXPECT_EQ(g->walker->Navigation()->locomotionMode, Crowd::Navigation::LocomotionMode::MODE_STOPPED);
  }
  EXPECT_EQ(link(p.a).interactingPartner().get(), p.b);
  EXPECT_EQ(link(p.b).interactingPartner().get(), p.a);
  EXPECT_FLOAT_EQ(body(p.a).connectedness, ca + body(p.a).boostConnectednessWithEncounters);
  EXPECT_FLOAT_EQ(body(p.b).connectedness, cb + body(p.b).boostConnectednessWithEncounters);
  EXPECT_EQ(mind(p.b).myMarkov->currentState, 6);

  // Started again from the other side while the link is still on: the parent's own mean and wait
  // must change too.
  link(p.b).start(p.a, 3.f);
  EXPECT_FLOAT_EQ(memory(p.a).duracaoMediaInteracoes, 1.f + 3.f / 2.f);
  // Three seconds are held as they are, whereas the one-second link above was raised to two.
  EXPECT_FLOAT_EQ(mind(p.a).dispatcherSpeed, 3.f);

  // Called on the parent only; the loop then expects both sides to be released.
  link(p.a).stop();
  for (GajoCitizen* g : {p.a, p.b}) {
    SCOPED_TRACE(g == p.a ? "parent" : "partner");
    EXPECT_EQ(link(g).interactionState, LinkState::NEPIA);
    EXPECT_FALSE(link(g).isInteracting);
    EXPECT_FLOAT_EQ(mind(g).dispatcherSpeed, Crowd::Global::normalDispatcherInterval);
    EXPECT_EQ(memory(g).typeOfInteraction, TypeRelationship::VOID);
    EXPECT_FALSE(animator(g).getBool("interact"));
  }
  EXPECT_FALSE(link(p.a).interactingPartner().exists());
  EXPECT_EQ(link(p.b).interactingPartner().get(), p.a);  // the partner's own field is left
  EXPECT_EQ(p.a->walker->Navigation()->locomotionMode, Crowd::Navigation::LocomotionMode::MODE_WALKING);
}

TEST(InteractionLink, NeverWithItself) {
  Pair p;
  const float wait = mind(p.a).dispatcherSpeed;
  link(p.a).start(p.a, 5.f);
  EXPECT_FALSE(link(p.a).isInteracting);
  EXPECT_FALSE(link(p.a).interactingPartner().exists());
  EXPECT_EQ(link(p.a).interactionState, LinkState::NEPIA);
  EXPECT_EQ(memory(p.a).numeroInteracoes, 0);
  EXPECT_FLOAT_EQ(mind(p.a).dispatcherSpeed, wait);

  // Nor does courting itself open one.
  body(p.a).connectedness = 0.f;
  mind(p.a).actions->attemptMate(p.a, true);
  EXPECT_FALSE(link(p.a).interactingPartner().exists());
  EXPECT_EQ(memory(p.a).numeroInteracoes, 0);
}

TEST(InteractionLink, HeldForTheDecisionWaitThenEndedOnBothSides) {
  Pair p;
  link(p.a).start(p.b, 1.f);
  // The supervisors wake after 1 s, wait the 2 s hold, then end the link.
  p.w.runSeconds(2.5);
  EXPECT_TRUE(link(p.a).isInteracting);
  EXPECT_TRUE(link(p.b).isInteracting);
  EXPECT_EQ(link(p.a).interactingPartner().get(), p.b);

  // 2.5 + 0.8 = 3.3 s, just past the 3 s (1 s wake plus 2 s hold) at which the link ends.
  p.w.runSeconds(0.8);
  for (GajoCitizen* g : {p.a, p.b}) {
    SCOPED_TRACE(g == p.a ? "parent" : "partner");
    EXPECT_EQ(link(g).interactionState, LinkState::NEPIA);
    EXPECT_FALSE(link(g).isInteracting);
  }
}

TEST(InteractionLink, ProducerLinkWaitsExactlyItsDuration) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoWorker* producer = w.producer({1.f, 0.f, 0.f}, {0, 0, 0}, {50.f, 50.f, 50.f});
  link(c).start(engine::Ref<GajoWorker>(producer), 0.05f);
  // The two-second floor seen between citizens does not apply here: 0.05 stays 0.05.
  EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 0.05f);
  EXPECT_TRUE(link(c).isInteracting);
  // With a producer, isInteracting is true while the state stays NEPIA, so neither field can stand
  // in for the other. The tie is kept on the producer's side, as its client, and no relationship
  // is counted.
  EXPECT_EQ(link(c).interactionState, LinkState::NEPIA);
  EXPECT_FALSE(link(c).interactingPartner().exists());
  EXPECT_EQ(memory(c).numeroInteracoes, 0);
  EXPECT_EQ(producer->client().get(), c);
  EXPECT_TRUE(animator(c).getBool("interact"));
}

TEST(InteractionLink, DistanceLimitsAreStrict) {
  struct Case {
    const char* name;
    float at;  // as a multiple of RAIO
    bool broken, steppedBack;
  };
  // Sitting exactly on a limit must change nothing. With a RAIO of 0.5 the limits are 1.5 and
  // 0.75: a gap of 1.525 breaks the link, 1.5 does not, and 0.5 makes the parent step back.
  for (const Case& k : {Case{"at the far limit", 3.f, false, false}, Case{"beyond it", 3.05f, true, false},
                        Case{"at the near limit", 1.5f, false, false}, Case{"closer", 1.f, false, true}}) {
    SCOPED_TRACE(k.name);
    Pair p;
    const float raio = p.a->walker->Navigation()->RAIO;
    // The cases are written as multiples of RAIO, so they only land on the limits while these two
    // ratios hold.
    ASSERT_FLOAT_EQ(link(p.a).interactingDistance_max, 3.f * raio);
    ASSERT_FLOAT_EQ(link(p.a).interactingDistance_min, 1.5f * raio);
    link(p.a).start(p.b, 3.f);
    // Face to face along x.
    p.a->transform().setForward({1.f, 0.f, 0.f});
    p.b->transform().setForward({-1.f, 0.f, 0.f});
    p.b->transform().setPosition({k.at * raio, 0.f, 0.f});

    link(p.a).breakIfFarAway();
    EXPECT_EQ(link(p.a).isInteracting, !k.broken);
    // Breaking the link clears the parent's partner, so it is put back to give the near check
    // someone to measure against.
    link(p.a).interactingPartner(p.b);
    link(p.a).stepAwayYourBreathIsTooStinky();
    const float h = p.a->walker->Navigation()->agent()->height();
    // The step is 2% of the agent's height, backwards from the +x facing set above: a height of 2
    // would give x = -0.04.
    EXPECT_NEAR(p.a->transform().position().x, k.steppedBack ? -2.f * h / 100.f : 0.f, 1e-5f);
  }
}

TEST(RelationshipMemory, RecordsPartnersWithTheirOwnGenomes) {
  Pair p;
  Crowd::MemoryOfRelationships& m = memory(p.a);
  const int partner = p.b->id;
  const Crowd::GeneArray* partnerGenes = p.b->blueprint->dna.get();

  // A VOID relationship is not recorded at all, even with a success value of 1.
  m.setInteractionPartner(partner, 1.f, TypeRelationship::VOID);
  EXPECT_EQ(m.idInteractionPartner, -1);
  EXPECT_EQ(m.totalInteractionsN, 0);
  EXPECT_TRUE(m.listOfInteractionPartners.empty());

  // Sevens serve as markers: a first recording that wrote these two fields would overwrite them.
  m.totalInteracoesComEsteGajo = m.totalCooperativeActionComEsteGajo = 7;
  m.setInteractionPartner(partner, 0.f, TypeRelationship::TRADE);  // 0 is no success
  ASSERT_EQ(m.listOfInteractionPartners.size(), 1u);
  // A reference into the vector, good only until it grows. It is last used before id 999 is added,
  // which may move the elements.
  const Crowd::IndividualRelatioship& r = m.listOfInteractionPartners[0];
  EXPECT_EQ(r.qtInteractions, 1);
  EXPECT_EQ(r.qtCooperations, 0);
  // Without a successful social contact the record still owns a genome of full length, all zeros,
  // rather than a null one.
  EXPECT_NE(r.dna.get(), partnerGenes);
  EXPECT_EQ(static_cast<int>(r.dna->size()), Crowd::DNA::DNA_LENGHT);
  EXPECT_EQ(std::count(r.dna->begin(), r.dna->end(), 0), Crowd::DNA::DNA_LENGHT);
  EXPECT_EQ(m.totalInteracoesComEsteGajo, 7);  // a first recording leaves them
  EXPECT_EQ(m.totalCooperativeActionComEsteGajo, 7);
  EXPECT_FALSE(m.isCooperativeInteractionC);
  EXPECT_EQ(m.typeOfInteraction, TypeRelationship::TRADE);

  m.setInteractionPartner(partner, 0.5f, TypeRelationship::TRADE);  // success, but trades keep no genome
  // These two hold the partner's tallies from before the current call: one interaction and no
  // cooperation, although this second call is itself a success.
  EXPECT_EQ(m.totalInteracoesComEsteGajo, 1);
  EXPECT_EQ(m.totalCooperativeActionComEsteGajo, 0);
  EXPECT_NE(r.dna.get(), partnerGenes);

  m.setInteractionPartner(partner, 1.f, TypeRelationship::SOCIAL);
  EXPECT_EQ(r.dna.get(), partnerGenes);  // shared, not copied
  (*p.b->blueprint->dna)[5] ^= 1;
  // A gene is flipped in the partner after recording; the record sees the change because both
  // point at one array.
  EXPECT_EQ((*r.dna)[5], (*partnerGenes)[5]);

  m.setInteractionPartner(partner, 0.f, TypeRelationship::SOCIAL);  // a failed greeting keeps it
  EXPECT_EQ(r.dna.get(), partnerGenes);
  EXPECT_EQ(r.qtInteractions, 4);
  // Of the four recorded calls (0, 0.5, 1, 0) the two above zero count as cooperation, whatever
  // their size or type.
  EXPECT_EQ(r.qtCooperations, 2);
  EXPECT_EQ(m.totalInteractionsN, 4);
  EXPECT_EQ(m.totalCooperativeInteractionsW, 2);
  EXPECT_EQ(m.idInteractionPartner, partner);

  // An id that names no living citizen is recorded with an all-zero genome.
  p.b->iEstado = GajoCitizen::GajoState::ZOMBIE;
  // The partner's id is known, but as a ZOMBIE it is no longer found, so even a successful
  // greeting replaces the shared genome.
  m.setInteractionPartner(partner, 1.f, TypeRelationship::SOCIAL);
  EXPECT_NE(r.dna.get(), partnerGenes);
  m.setInteractionPartner(999, 1.f, TypeRelationship::SOCIAL);
  ASSERT_EQ(m.listOfInteractionPartners.size(), 2u);
  EXPECT_EQ(m.listOfInteractionPartners[1].id, 999);
  EXPECT_EQ(m.listOfInteractionPartners[1].qtCooperations, 1);
}

TEST(RelationshipMemory, RestartForgetsPartnersButKeepsCounts) {
  Pair p;
  memory(p.a).setInteractionPartner(p.b->id, 1.f, TypeRelationship::SOCIAL);
  // Only the partner list is dropped; the total stays at 1, and the dispatcher has to be running
  // again afterwards.
  mind(p.a).restart();
  EXPECT_TRUE(memory(p.a).listOfInteractionPartners.empty());
  EXPECT_EQ(memory(p.a).totalInteractionsN, 1);
  EXPECT_TRUE(p.a->isRoutineRunning(mind(p.a).dispatcherRoutine));
}
