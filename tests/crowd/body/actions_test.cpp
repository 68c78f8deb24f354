/*
 * Checks what a citizen's actions do to itself and to the other party: trading, attacking, feeding
 * at a producer, mating, wandering and moving. Each case builds a fresh social world, sets
 * chemical levels, thresholds or mood by hand, and calls the action on the initiator's mind. The
 * effects are then read back from both sides: body levels and energy, memory, the interaction
 * link, the animation state and the wait until the next decision. Levels that an action changes
 * are saved before the call, so prices and boosts are checked as differences. The last test also
 * writes process-wide tracking globals, which it sets itself before acting.
 */
#include "crowd/body/actions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../mind/behavior_world.h"
#include "crowd/body/interaction_animations.h"

using namespace social_test;
using Crowd::Actions;
using What = Crowd::Actions::TypeOfActionBeingPerformed;
using Anim = Crowd::InteractionAnimations::MyState;

namespace {

constexpr Genes3 kDiet0{0, 0, 0};
constexpr Genes3 kNoFood{1, 1, 1};
constexpr Genes3 kFood{0, 1, 1};

using Chemicals = std::array<float, 3>;

// Gives a citizen its three chemical levels and the threshold that decides how much it can spare.
// A level of -1 marks a chemical the citizen does not carry. The expected numbers below put the
// spare part above a quarter of the threshold: 60 keeps 15, 40 keeps 10.
void setTrader(GajoCitizen* c, Chemicals chemicals, float hungerThreshold) {
  body(c).chemicals = chemicals;
  body(c).gajoFomeEnergyThereshold = hungerThreshold;
}

Anim animationOf(GajoCitizen* c) { return mind(c).actions->myanimations->interactionState; }

// Uses EXPECT rather than ASSERT, so one wrong level does not hide the others; the index in the
// message tells which one failed.
void expectChemicals(GajoCitizen* c, Chemicals expected) {
  for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(body(c).chemicals[k], expected[k]) << "chemical " << k;
}

// Members are initialised in declaration order, so the world has to stay first: both citizens are
// created from it.
struct TradePair {
  SocialWorld w;
  GajoCitizen* owner = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* prey = w.citizen({1.f, 0.f, 0.f}, kFood, {1, 1, 1});
  Actions& act() { return *mind(owner).actions; }
};

}  // namespace

TEST(Actions, WorkedTrade) {
  // A trial run and a real one must return the same value and leave the same memory; only the real
  // one may move chemicals.
  for (const bool forReal : {false, true}) {
    SCOPED_TRACE(forReal);
    TradePair t;
    setTrader(t.owner, {50.f, 10.f, -1.f}, 60.f);  // spare above 15
    setTrader(t.prey, {5.f, 40.f, 20.f}, 40.f);    // spare above 10
    const float energy = body(t.owner).energy;

    // The owner can spare 50 - 15 = 35 of chemical 0 and the prey 40 - 10 = 30 of chemical 1. The
    // smaller amount, 30, goes each way. The prey's spare 10 of chemical 2 stays put because the
    // owner does not carry it.
    EXPECT_FLOAT_EQ(t.act().negoceia(t.prey, forReal), 1.f - 1.f / 30.f);
    EXPECT_FLOAT_EQ(memory(t.owner).ganhoTradingOrSocializing, 30.f);
    EXPECT_FLOAT_EQ(memory(t.prey).ganhoTradingOrSocializing, 30.f);
    expectChemicals(t.owner, forReal ? Chemicals{20.f, 40.f, -1.f} : Chemicals{50.f, 10.f, -1.f});
    expectChemicals(t.prey, forReal ? Chemicals{35.f, 10.f, 20.f} : Chemicals{5.f, 40.f, 20.f});
    EXPECT_EQ(body(t.owner).energy, energy);
    EXPECT_EQ(t.owner->whatAmIDoing, What::NEPIA);
    EXPECT_FALSE(link(t.owner).isInteracting);
  }
}

// Each row runs one real trade, with the amount and both final levels worked out by hand. In the
// truncation row the owner spares 18.9 - 15 = 3.9, cut to 3, and the prey 7.2, cut to 7, so 3
// units change hands and the fractions stay with their holders. In the row with two demands, 20 of
// chemical 1 is taken although the prey could spare 30 of chemical 2.
TEST(Actions, TradeRules) {
  struct Case {
    const char* name;
    Chemicals a;
    Chemicals b;
    float traded;
    Chemicals aAfter, bAfter;
  };
  // Owner threshold 60 (spare above 15), prey threshold 40 (spare above 10).
  const Case cases[] = {
      {"a sum of 1 is worth nothing",
       {16.f, 0.f, -1.f},
       {5.f, 11.f, -1.f},
       1.f,
       {15.f, 1.f, -1.f},
       {6.f, 10.f, -1.f}},
      {"same chemical both ways moves nothing",
       {50.f, -1.f, -1.f},
       {40.f, -1.f, -1.f},
       30.f,
       {50.f, -1.f, -1.f},
       {40.f, -1.f, -1.f}},
      {"two offers share the one demand",
       {50.f, 40.f, 0.f},
       {5.f, 8.f, 30.f},
       40.f,
       {30.f, 20.f, 40.f},
       {25.f, 28.f, -10.f}},
      {"two demands, the lower index wins",
       {50.f, 0.f, 0.f},
       {5.f, 30.f, 40.f},
       20.f,
       {30.f, 20.f, 0.f},
       {25.f, 10.f, 40.f}},
      {"quantities are truncated",
       {18.9f, 0.f, -1.f},
       {5.f, 17.2f, -1.f},
       3.f,
       {15.9f, 3.f, -1.f},
       {8.f, 14.2f, -1.f}},
      {"no offer when the prey holds 1000",
       {50.f, 0.f, -1.f},
       {1000.f, 30.f, -1.f},
       0.f,
       {50.f, 0.f, -1.f},
       {1000.f, 30.f, -1.f}},
      {"no demand when the owner holds 1000",
       {50.f, 1000.f, -1.f},
       {5.f, 30.f, -1.f},
       0.f,
       {50.f, 1000.f, -1.f},
       {5.f, 30.f, -1.f}},
      {"a chemical not carried is never traded",
       {50.f, -1.f, -1.f},
       {5.f, 30.f, -1.f},
       0.f,
       {50.f, -1.f, -1.f},
       {5.f, 30.f, -1.f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TradePair t;
    setTrader(t.owner, k.a, 60.f);
    setTrader(t.prey, k.b, 40.f);
    // The value is 1 - 1/traded: 40 gives 0.975 and 1 gives 0, so a trade of one unit moves
    // chemicals yet scores nothing. The test for 1 keeps a trade of 0 from dividing by zero.
    const float expected = k.traded >= 1.f ? 1.f - 1.f / k.traded : 0.f;
    EXPECT_FLOAT_EQ(t.act().negoceia(t.prey, true), expected);
    // Memory keeps the raw amount, so unlike the returned value it tells a trade of 1 from no
    // trade.
    EXPECT_FLOAT_EQ(memory(t.prey).ganhoTradingOrSocializing, k.traded);
    expectChemicals(t.owner, k.aAfter);
    expectChemicals(t.prey, k.bAfter);
  }
}

// The outcome follows the trade arithmetic. The winning row has the levels of the worked trade,
// worth 30; the losing rows leave the prey 0 or 1 to spare, and both are worth 0.
TEST(Actions, AttackWonAndLost) {
  struct Case {
    const char* name;
    Chemicals preyChemicals;
    bool won;
  };
  for (const Case& k :
       {Case{"won", {5.f, 40.f, 20.f}, true}, Case{"lost: nothing to take", {5.f, 5.f, -1.f}, false},
        Case{"lost: a sum of 1", {5.f, 11.f, -1.f}, false}}) {
    SCOPED_TRACE(k.name);
    TradePair t;
    setTrader(t.owner, {50.f, 10.f, -1.f}, 60.f);
    setTrader(t.prey, k.preyChemicals, 40.f);
    mind(t.owner).relaxation = 0.4f;  // link of 10 - 0.4 * 2.5 = 9 s
    const float energy = body(t.owner).energy;

    const float r = t.act().ataca(t.prey);
    EXPECT_EQ(r > 0.f, k.won);
    EXPECT_EQ(animationOf(t.owner), k.won ? Anim::ATACK_YESinitiative_WIN : Anim::ATACK_YESinitiative_LOSE);
    // WIN and LOSE name the outcome of the initiator's attack, so both parties get the same
    // suffix; the prey's state does not say that the prey won.
    EXPECT_EQ(animationOf(t.prey), k.won ? Anim::ATACK_NOinitiative_WIN : Anim::ATACK_NOinitiative_LOSE);
    EXPECT_EQ(t.owner->whatAmIDoing, k.won ? What::ATACA_COOPERA : What::ATACA_NAOCOOPERA);
    // The prey is marked as cooperating in either outcome; only the owner's activity tells a won
    // attack from a lost one.
    EXPECT_EQ(t.prey->whatAmIDoing, What::ATACA_COOPERA);
    EXPECT_EQ(memory(t.owner).isCooperativeInteractionC, k.won);
    EXPECT_EQ(memory(t.prey).isCooperativeInteractionC, k.won);
    // A lost attack links the two just as a won one does, and for the same time.
    EXPECT_EQ(link(t.owner).interactingPartner().get(), t.prey);
    EXPECT_EQ(link(t.prey).interactingPartner().get(), t.owner);
    EXPECT_TRUE(link(t.owner).isInteracting && link(t.prey).isInteracting);
    EXPECT_FLOAT_EQ(mind(t.owner).dispatcherSpeed, 9.f);
    EXPECT_FLOAT_EQ(mind(t.prey).dispatcherSpeed, 9.f);
    // The price is paid whether or not the attack succeeds.
    EXPECT_FLOAT_EQ(body(t.owner).energy, energy - t.owner->priceAttack);
    // Both animation steps ran.
    EXPECT_TRUE(animator(t.owner).getBool("ataca"));
    EXPECT_TRUE(animator(t.owner).getBool(k.won ? "initiativeWin" : "initiativeLose"));
    EXPECT_TRUE(animator(t.prey).getBool(k.won ? "noInitiativeWin" : "noInitiativeLose"));
  }
}

TEST(Actions, AttackOnALifelessOrUnanimatedPreyOnlyCosts) {
  for (const bool zombie : {true, false}) {
    SCOPED_TRACE(zombie ? "zombie prey" : "prey without animator");
    SocialWorld w;
    GajoCitizen* owner = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    // Only one obstacle is present per run: the zombie has its animator, and the prey without one
    // is not a zombie.
    GajoCitizen* prey = w.citizen({1.f, 0.f, 0.f}, kFood, {1, 1, 1}, /*animated=*/zombie);
    if (zombie) prey->iEstado = GajoCitizen::GajoState::ZOMBIE;
    setTrader(owner, {50.f, 10.f, -1.f}, 60.f);
    setTrader(prey, {5.f, 40.f, 20.f}, 40.f);
    const float energy = body(owner).energy;
    EXPECT_EQ(mind(owner).actions->ataca(prey), 0.f);
    // The activity stays at the plain ATACA, with neither outcome recorded, and no link is opened
    // although the price is paid.
    EXPECT_EQ(owner->whatAmIDoing, What::ATACA);
    EXPECT_FLOAT_EQ(body(owner).energy, energy - owner->priceAttack);
    EXPECT_FALSE(link(owner).isInteracting);
    expectChemicals(prey, {5.f, 40.f, 20.f});
  }
}

TEST(Actions, FeedingAtAProducer) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoWorker* producer = w.producer({1.f, 0.f, 0.f}, {0, 0, 0}, {30.f, 8.f, 25.f});
  body(c).chemicals = {1.f, 2.f, -1.f};

  // Own 0 <- stock 1 (8: emptied, all 8 taken), own 1 <- stock 2 (25: 15 left,
  // 15 taken), own 2 is not carried so stock 0 is untouched.
  EXPECT_FLOAT_EQ(mind(c).actions->ataca(engine::Ref<GajoWorker>(producer)), 23.f);
  // 1 + 8 = 9 and 2 + 15 = 17; the returned 23 is the sum of the two takes.
  expectChemicals(c, {9.f, 17.f, -1.f});
  EXPECT_FLOAT_EQ(producer->chemicals()[0], 30.f);
  EXPECT_FLOAT_EQ(producer->chemicals()[1], 0.f);
  EXPECT_FLOAT_EQ(producer->chemicals()[2], 15.f);
  // The divisor is 1 + 2, the two carried levels before feeding; the -1 of the chemical not
  // carried is left out.
  EXPECT_FLOAT_EQ(memory(c).ganhoTradingOrSocializing, 15.f / 3.f);  // the last take over the levels before
  EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 12.f);
  EXPECT_EQ(c->whatAmIDoing, What::COME_PRODUTOR);
  EXPECT_TRUE(link(c).isInteracting);
  // Being linked does not imply a partner here: the producer is not a citizen, and it remembers
  // its client on its own side.
  EXPECT_FALSE(link(c).interactingPartner().exists());
  EXPECT_EQ(producer->client().get(), c);

  // An empty producer reference gives 0, and the activity still reads as it did after the real
  // feeding.
  EXPECT_EQ(mind(c).actions->ataca(engine::Ref<GajoWorker>()), 0.f);
  EXPECT_EQ(c->whatAmIDoing, What::COME_PRODUTOR);
}

TEST(Actions, MatingAcceptedAndRefused) {
  struct Case {
    const char* name;
    float mateConnectedness;  // the mate's threshold is 10: it accepts below 20
    bool forReal;
    bool accepted;
    What ownerDoing;
    float ownerWait;
    int boosts;  // connectedness boosts each party gets
  };
  // 19 and 20 sit on either side of the limit, twice the mate's threshold of 10, and show that it
  // is strict. The refused row is for real, so it also proves that a refusal costs no energy.
  const Case cases[] = {
      {"accepted for real", 19.f, true, true, What::REPRODUZ, 2.f, 2},
      {"accepted as a trial", 0.f, false, true, What::ATTEMPT_MATE_COOPERA, 2.5f, 1},
      {"refused", 20.f, true, false, What::ATTEMPT_MATE_NAOCOOPERA, 0.09f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SocialWorld w;
    GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
    GajoCitizen* mate = w.citizen({1.f, 0.f, 0.f}, kNoFood, kDiet0);
    body(c).connectedness = 1000.f;  // the initiator's own drive does not matter
    body(c).connectednessLevelForSuccessThreshold = 10.f;
    body(mate).connectedness = k.mateConnectedness;
    body(mate).connectednessLevelForSuccessThreshold = 10.f;
    mind(c).relaxation = 0.4f;  // link of 5 - 0.4 * 2.5 = 4 s
    const float energy = body(c).energy;
    // The boosts are read from each body, as the two parties may have different ones.
    const float boostC = body(c).boostConnectednessWithEncounters;
    const float boostM = body(mate).boostConnectednessWithEncounters;

    EXPECT_EQ(mind(c).actions->attemptMate(mate, k.forReal), k.accepted ? 1.f : 0.f);
    EXPECT_EQ(c->whatAmIDoing, k.ownerDoing);
    EXPECT_EQ(mate->whatAmIDoing, k.accepted ? What::ATTEMPT_MATE_COOPERA : What::ATTEMPT_MATE_NAOCOOPERA);
    EXPECT_EQ(animationOf(c), k.accepted ? Anim::MATE_YESinitiative_WIN : Anim::MATE_YESinitiative_LOSE);
    EXPECT_EQ(animationOf(mate), k.accepted ? Anim::MATE_NOinitiative_WIN : Anim::MATE_NOinitiative_LOSE);
    EXPECT_EQ(memory(c).isCooperativeInteractionC, k.accepted);
    EXPECT_EQ(memory(mate).isCooperativeInteractionC, k.accepted);
    EXPECT_EQ(link(c).isInteracting, k.accepted);
    EXPECT_EQ(link(mate).isInteracting, k.accepted);
    EXPECT_EQ(link(c).interactingPartner().get(), k.accepted ? mate : nullptr);
    EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, k.ownerWait);
    if (k.accepted) {
      // The mate waits out the 4 s link, while the owner's own wait depends on whether the mating
      // was real.
      EXPECT_FLOAT_EQ(mind(mate).dispatcherSpeed, 4.f);
    }
    // Only an accepted mating for real costs the initiator its 5 units; a trial is free.
    EXPECT_FLOAT_EQ(body(c).energy, energy - (k.forReal && k.accepted ? 5.f : 0.f));
    EXPECT_FLOAT_EQ(body(c).connectedness, 1000.f + static_cast<float>(k.boosts) * boostC);
    EXPECT_FLOAT_EQ(body(mate).connectedness, k.mateConnectedness + static_cast<float>(k.boosts) * boostM);
    // The mate's snapshot is taken after the attempt.
    EXPECT_FLOAT_EQ(mind(mate).snapshot.connectedness, body(mate).connectedness);
  }
}

TEST(Actions, WanderFollowsTheTourAndEndsOnAZeroGoal) {
  struct Case {
    const char* name;
    engine::Vec3 at;
    std::vector<engine::Vec3> tour;
    engine::Vec3 preferred;
    bool moves;
    engine::Vec3 goal;
  };
  // A goal point 20 away is kept and one 5 away is swapped for the next. The zero vector stands
  // for no point, so a tour cannot use the origin as a stop.
  const Case cases[] = {
      {"far from the goal point keeps it",
       {0.f, 0.f, 0.f},
       {{20.f, 0.f, 0.f}, {-20.f, 0.f, 0.f}},
       {20.f, 0.f, 0.f},
       true,
       {20.f, 0.f, 0.f}},
      {"near it takes the next",
       {15.f, 0.f, 0.f},
       {{20.f, 0.f, 0.f}, {-20.f, 0.f, 0.f}},
       {20.f, 0.f, 0.f},
       true,
       {-20.f, 0.f, 0.f}},
      {"a zero goal point is skipped",
       {0.f, 0.f, 30.f},
       {{0.f, 0.f, 0.f}, {0.f, 0.f, 40.f}},
       {0.f, 0.f, 0.f},
       true,
       {0.f, 0.f, 40.f}},
      {"no tour at all stays", {20.f, 0.f, 20.f}, {}, {0.f, 0.f, 0.f}, false, {0.f, 0.f, 0.f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SocialWorld w;
    GajoCitizen* c = w.citizen(k.at, kNoFood, kDiet0);
    Crowd::WalkerAI& walker = *c->walker;
    walker.goalPoints = k.tour;
    walker.currentGoalPoint = 0;
    walker.preferedPosition = k.preferred;
    const float energy = body(c).energy;
    const engine::Vec3 targetBefore = walker.target();

    // The result and the 5 s wait are the same whether or not the citizen sets off; only the
    // activity, the target and the energy tell the cases apart.
    EXPECT_FLOAT_EQ(mind(c).actions->wander(), -0.01f);
    EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 5.f);
    EXPECT_EQ(walker.preferedPosition, k.goal);
    if (k.moves) {
      EXPECT_EQ(c->whatAmIDoing, What::MOVE);
      EXPECT_NEAR(engine::distance(walker.target(), k.goal), 0.f, 0.1f);
      // Wandering costs two movement prices, where a plain move costs one.
      EXPECT_FLOAT_EQ(body(c).energy, energy - 2.f * c->priceMovement);
      EXPECT_EQ(walker.Navigation()->locomotionMode, Crowd::Navigation::LocomotionMode::MODE_WALKING);
    } else {
      EXPECT_EQ(c->whatAmIDoing, What::WANDER);
      EXPECT_EQ(walker.target(), targetBefore);
      EXPECT_FLOAT_EQ(body(c).energy, energy);
    }
    // A zero point hands over to the wander, which ends the same way.
    EXPECT_EQ(mind(c).actions->makeMovement({0.f, 0.f, 0.f}), 0.f);
    EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 5.f);
  }
}

TEST(Actions, MovementRecordsAndRunsWhenAgitated) {
  SocialWorld w;
  GajoCitizen* c = w.citizen({0.f, 0.f, 0.f}, kNoFood, kDiet0);
  GajoCitizen* other = w.citizen({10.f, 0.f, 10.f}, kNoFood, kDiet0);
  Crowd::Global::whoIsBeingTracked = c->id;
  // Cleared first, so that a value left by an earlier test cannot pass for the one the move should
  // write.
  Crowd::Global::whatAmIDoing = decltype(Crowd::Global::whatAmIDoing){};

  // This mood makes the move a run; the even 0.5 mood further down brings the same citizen back to
  // walking.
  mind(c).psy->mood = {-0.6f, 0.6f, -0.6f};
  const float energy = body(c).energy;
  EXPECT_EQ(mind(c).actions->move(other), 0.f);
  EXPECT_EQ(c->whatAmIDoing, What::MOVE);
  EXPECT_EQ(static_cast<What>(Crowd::Global::whatAmIDoing), What::MOVE);
  EXPECT_NEAR(engine::distance(c->walker->target(), other->transform().position()), 0.f, 0.1f);
  EXPECT_FLOAT_EQ(body(c).energy, energy - c->priceMovement);
  EXPECT_FLOAT_EQ(mind(c).dispatcherSpeed, 1.f);
  EXPECT_EQ(c->walker->Navigation()->locomotionMode, Crowd::Navigation::LocomotionMode::MODE_RUNNING);

  mind(c).psy->mood = {0.5f, 0.5f, 0.5f};
  mind(c).actions->move(engine::Vec3{-10.f, 0.f, 5.f});
  EXPECT_EQ(c->walker->Navigation()->locomotionMode, Crowd::Navigation::LocomotionMode::MODE_WALKING);

  // Only the tracked citizen is mirrored, and courtship never is.
  mind(other).actions->reproduz();
  mind(c).actions->attemptMate(other, false);
  // MOVE is still the value from the tracked citizen's last move: neither the other's reproduction
  // nor its own courtship has overwritten it.
  EXPECT_EQ(static_cast<What>(Crowd::Global::whatAmIDoing), What::MOVE);
  mind(c).actions->reproduz();
  EXPECT_EQ(static_cast<What>(Crowd::Global::whatAmIDoing), What::REPRODUZ);
}
