/*
 * Pins the numbers by which Rewards turns a behaviour record into motivation, urgency and a total,
 * and by which that result feeds emotion and mood. FakeRecord plays both the record and its action
 * catalogue, so a trial action started by Rewards can change the very inputs being appraised.
 * Success is carried between appraisals through the record: determinesBonusReward writes it, and
 * the next calculatesAppraisal adds it and resets it to zero. Most tests are tables with a fresh
 * record and Rewards for each row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "crowd/mind/emotional_update.h"
#include "crowd/mind/psychology.h"
#include "crowd/mind/rewards.h"
#include "platform/random/random.h"

using namespace Crowd;

namespace {

// The behaviour record as the appraisal sees it; the trial calls record
// themselves and apply what the action catalogue would change.
class FakeRecord : public AppraisalSubject, public ActionQueries {
 public:
  AppraisalInputs in;
  float sucessoAccaoAnterior = 0.f;
  // One trial as it was requested. The action pointer is stored without a copy, which works
  // because trial() is given string literals.
  struct Call {
    const char* action;
    bool forReal;
  };
  std::vector<Call> calls;
  // The default does nothing, so a trial can run in tests that set no effect; calling an empty
  // std::function would throw.
  std::function<void(AppraisalInputs&)> trialEffect = [](AppraisalInputs&) {};

  // Returns a copy. A change made by a trial therefore reaches Rewards only when it asks for the
  // inputs again after the trial.
  AppraisalInputs appraisalInputs() const override { return in; }
  // Handed out by reference, so Rewards can both consume the carried value and store a new one in
  // the record.
  float& carriedSuccess() override { return sucessoAccaoAnterior; }
  ActionQueries* appraisalActions() override { return this; }
  float attemptMate(engine::Ref<GajoCitizen>, bool forReal) override { return trial("attemptMate", forReal); }
  float negoceia(engine::Ref<GajoCitizen>, bool forReal) override { return trial("negoceia", forReal); }

 private:
  // Logs the call, then applies the effect to the shared inputs. The constant 0 returned means
  // that any motivation expected after a trial must come from the changed inputs, not from the
  // action's result.
  float trial(const char* action, bool forReal) {
    calls.push_back({action, forReal});
    trialEffect(in);
    return 0.f;
  }
};

// Sets the interaction type and the two drives, each with its threshold: energy against hunger,
// connectedness against lonely. The other inputs keep their defaults until a test sets them.
AppraisalInputs drives(TypeRelationship type, float energy, float hunger, float connectedness, float lonely) {
  AppraisalInputs in;
  in.typeOfInteraction = type;
  in.energy = energy;
  in.gajoFomeEnergyThereshold = hunger;
  in.connectedness = connectedness;
  in.connectednessLevelForSuccessThreshold = lonely;
  return in;
}

}  // namespace

TEST(Appraisal, Motivation) {
  struct Case {
    const char* name;
    TypeRelationship type;
    float distance, gain, connectedness;
    bool cooperative;
    float expected;
  };
  using T = TypeRelationship;
  // The void rows fit 1/distance clamped to 0..1, so 0.5 gives 2 and clamps to 1. The trade rows
  // fit 0.85 * (1 - 1/gain) with the same clamp: gain 4 gives 0.85 * 0.75 = 0.6375, and gain 0.5
  // gives -0.85, hence 0. In the social rows motivation is 1 when the interaction is cooperative
  // and connectedness is above zero, otherwise 0.
  const Case cases[] = {
      {"void, close goal clamps to 1", T::VOID, 0.5f, 0.f, 0.f, false, 1.f},
      {"void, far goal", T::VOID, 100.f, 0.f, 0.f, false, 0.01f},
      {"void, goal reached (infinity clamps)", T::VOID, 0.f, 0.f, 0.f, false, 1.f},
      {"trade, gain below 1 clamps to 0", T::TRADE, 0.f, 0.5f, 0.f, false, 0.f},
      {"trade, gain 1", T::TRADE, 0.f, 1.f, 0.f, false, 0.f},
      {"trade, gain 4", T::TRADE, 0.f, 4.f, 0.f, false, 0.6375f},
      {"trade, no gain", T::TRADE, 0.f, 0.f, 0.f, true, 0.f},
      {"social, cooperative, no connectedness", T::SOCIAL, 0.f, 0.f, 0.f, true, 0.f},
      {"social, cooperative, some connectedness", T::SOCIAL, 0.f, 0.f, 0.1f, true, 1.f},
      {"social, cooperative, negative connectedness", T::SOCIAL, 0.f, 0.f, -3.f, true, 0.f},
      {"social, not cooperative", T::SOCIAL, 0.f, 0.f, 10.f, false, 0.f},
  };
  for (const Case& c : cases) {
    FakeRecord record;
    record.in = drives(c.type, 50.f, 30.f, c.connectedness, 30.f);
    record.in.distanciaObjectivo = c.distance;
    record.in.ganhoTradingOrSocializing = c.gain;
    record.in.isCooperativeInteractionC = c.cooperative;
    Rewards rewards(&record);
    EXPECT_NEAR(rewards.mot(), c.expected, 1e-6f) << c.name;
    EXPECT_TRUE(record.calls.empty()) << c.name;  // not interacting: no trial
  }
}

TEST(Appraisal, AnInteractionWithoutGainIsValuedByATrialOnThePartner) {
  struct Case {
    const char* name;
    TypeRelationship type;
    float gain;
    bool interacting, partner;
    const char* trial;  // nullptr: no trial
    float expected;     // motivation after the trial's effect
  };
  using T = TypeRelationship;
  // A trial needs a trade or social type, a gain of 0, an interaction under way and a partner; the
  // last four rows each break one of these. Their values come from the unchanged inputs: gain 2
  // gives 0.85 * 0.5 = 0.425, and the void row gives 1/10 from the distance of 10.
  const Case cases[] = {
      {"trade", T::TRADE, 0.f, true, true, "negoceia", 0.6375f},
      {"social", T::SOCIAL, 0.f, true, true, "attemptMate", 1.f},
      {"trade with a gain already", T::TRADE, 2.f, true, true, nullptr, 0.425f},
      {"not interacting", T::TRADE, 0.f, false, true, nullptr, 0.f},
      {"no partner", T::SOCIAL, 0.f, true, false, nullptr, 0.f},
      {"void", T::VOID, 0.f, true, true, nullptr, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRecord record;
    record.in = drives(c.type, 50.f, 30.f, 0.f, 30.f);
    record.in.distanciaObjectivo = 10.f;
    record.in.ganhoTradingOrSocializing = c.gain;
    record.in.isInteracting = c.interacting;
    record.in.hasPartner = c.partner;
    // What the catalogue changes: the gain of a trade; the cooperation and,
    // through the link it starts, the connectedness of a social attempt.
    record.trialEffect = [](AppraisalInputs& in) {
      // The gain goes from 0 to 4, so the expected 0.6375 is reached only if motivation is worked
      // out after the trial.
      if (in.typeOfInteraction == TypeRelationship::TRADE) in.ganhoTradingOrSocializing = 4.f;
      if (in.typeOfInteraction == TypeRelationship::SOCIAL)
        in.isCooperativeInteractionC = true, in.connectedness = 5.f;
    };
    Rewards rewards(&record);
    EXPECT_NEAR(rewards.mot(), c.expected, 1e-6f);
    if (!c.trial) {
      EXPECT_TRUE(record.calls.empty());
      continue;
    }
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_STREQ(record.calls[0].action, c.trial);
    // The valuation must ask for a rehearsal, never for the real action, since the partner is only
    // being appraised here.
    EXPECT_FALSE(record.calls[0].forReal);
  }
}

TEST(Appraisal, Urgency) {
  struct Case {
    const char* name;
    TypeRelationship type;
    float energy, connectedness;  // thresholds: hunger 30, lonely 60
    float expected;
  };
  using T = TypeRelationship;
  // With r as a drive divided by its threshold and negative drives taken as 0, the rows fit 4^-r
  // summed over both drives for void, and 2 * 4^-r of the one relevant drive for social and trade,
  // capped at 1. At r = 1 void gives 0.25 + 0.25 = 0.5; at r = 2 trade gives 2 / 16 = 0.125. In
  // the last row the huge energy adds nothing and the connectedness term alone gives 1.
  const Case cases[] = {
      {"void, both drives empty (2 clamps)", T::VOID, 0.f, 0.f, 1.f},
      {"void, both drives at their thresholds", T::VOID, 30.f, 60.f, 0.5f},
      {"void, both at twice the thresholds", T::VOID, 60.f, 120.f, 0.125f},
      {"social, connectedness at threshold", T::SOCIAL, 0.f, 60.f, 0.5f},
      {"social, connectedness at twice the threshold", T::SOCIAL, 0.f, 120.f, 0.125f},
      {"trade, energy at twice the threshold", T::TRADE, 60.f, 0.f, 0.125f},
      {"trade, negative energy counts as 0", T::TRADE, -5.f, 0.f, 1.f},
      {"void, negative connectedness counts as 0", T::VOID, 1e6f, -60.f, 1.f},
  };
  for (const Case& c : cases) {
    FakeRecord record;
    record.in = drives(c.type, c.energy, 30.f, c.connectedness, 60.f);
    Rewards rewards(&record);
    EXPECT_NEAR(rewards.urg(), c.expected, 1e-6f) << c.name;
  }
}

TEST(Appraisal, SuccessIsCarriedIntoTheNextAppraisal) {
  FakeRecord record;
  record.in = drives(TypeRelationship::VOID, 1e6f, 30.f, 1e6f, 30.f);  // urgency 0
  record.in.distanciaObjectivo = 1.f;                                  // motivation 1
  Rewards rewards(&record);

  // With urgency at 0 and nothing carried yet, motivation 1 yields 0.25, so motivation enters the
  // total with a weight of a quarter.
  const float first = rewards.calculatesAppraisal();
  EXPECT_FLOAT_EQ(first, 0.25f);
  rewards.determinesBonusReward(0, first);
  EXPECT_FLOAT_EQ(record.sucessoAccaoAnterior, 0.25f);

  record.in.distanciaObjectivo = 1.25f;  // terms worth 0.2
  // Motivation is 1/1.25 = 0.8, worth 0.8 * 0.25 = 0.2; the 0.25 carried from the first appraisal
  // brings the total to 0.45.
  const float second = rewards.calculatesAppraisal();
  EXPECT_FLOAT_EQ(second, 0.45f);
  EXPECT_FLOAT_EQ(rewards.rTotal, 0.45f);
  EXPECT_FLOAT_EQ(rewards._mot, 0.8f);
  EXPECT_FLOAT_EQ(rewards._urg, 0.f);
  EXPECT_EQ(record.sucessoAccaoAnterior, 0.f);  // consumed

  record.sucessoAccaoAnterior = 0.3f;
  EXPECT_FLOAT_EQ(rewards.calculatesAppraisal(), 0.5f);  // 0.3 carried plus 0.2
}

TEST(Appraisal, WhatSuccessCarriesOver) {
  struct Case {
    int state;
    bool preyNear, mateNear;
    float value, carried;
  };
  // A positive value is carried in any case shown. A negative one survives only where the state
  // matches what is near: states 2 and 3 with prey, states 1 and 3 with a mate. Otherwise 0 is
  // stored.
  const Case cases[] = {
      {2, true, false, -0.1f, -0.1f}, {3, true, false, -0.1f, -0.1f}, {1, false, true, -0.1f, -0.1f},
      {3, false, true, -0.1f, -0.1f}, {1, true, false, -0.1f, 0.f},   {2, false, true, -0.1f, 0.f},
      {0, true, true, -0.1f, 0.f},    {0, false, false, 0.2f, 0.2f},  {7, false, false, 0.f, 0.f},
  };
  for (const Case& c : cases) {
    FakeRecord record;
    record.in.bPertoPrey = c.preyNear;
    record.in.bPertoMate = c.mateNear;
    // Starting from a non-zero value shows that the old one is replaced, not added to or left
    // standing, even when the result is 0.
    record.sucessoAccaoAnterior = 0.7f;
    Rewards rewards(&record);
    rewards.determinesBonusReward(c.state, c.value);
    EXPECT_FLOAT_EQ(record.sucessoAccaoAnterior, c.carried)
        << "state " << c.state << " prey " << c.preyNear << " mate " << c.mateNear << " value " << c.value;
  }
}

TEST(Appraisal, EmotionalUpdate) {
  struct Case {
    engine::Vec3 mood;
    float mot, urg;
    engine::Vec3 emotion, moodAfter;
  };
  // The mood moves a twentieth of the way towards the new emotion: 0.95 * 0.2 + 0.05 * 0.365 =
  // 0.20825. The third emotion component is 0 in both rows, so that part of the mood just shrinks
  // by 5 %, from 0.5 to 0.475.
  const Case cases[] = {
      {{1.f, 1.f, 1.f}, 1.f, 1.f, {1.f, 1.f, 0.f}, {1.f, 1.f, 0.95f}},
      {{0.2f, 0.4f, 0.5f}, 0.5f, 0.f, {0.365f, 0.18f, 0.f}, {0.20825f, 0.389f, 0.475f}},
  };
  for (const Case& c : cases) {
    // Psychology draws its starting mood and emotion at construction, so the seed has to be set
    // before it to make each row repeatable.
    engine::Random::seed(1);
    Psychology psy;
    psy.mood = c.mood;
    FakeRecord record;
    Rewards rewards(&record);
    // Motivation and urgency are written straight into Rewards, so the update is tested apart from
    // the appraisal that normally fills them.
    rewards._mot = c.mot;
    rewards._urg = c.urg;
    const engine::Vec3 e = emotionalUpdate(psy, rewards);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(e[k], c.emotion[k], 1e-6f);
      EXPECT_NEAR(psy.emotion[k], c.emotion[k], 1e-6f);
      EXPECT_NEAR(psy.mood[k], c.moodAfter[k], 1e-6f);
    }
  }
}

TEST(Psychology, StartsWithMoodThenEmotionDrawn) {
  engine::Random::seed(21);
  float draws[6];
  for (float& d : draws) d = engine::Random::value();
  // Reseeding replays the same six values for the constructor. An extra draw, for personality say,
  // or emotion drawn before mood would shift the sequence and fail the comparisons below.
  engine::Random::seed(21);
  const Psychology psy;
  EXPECT_EQ(psy.personality, engine::Vec3(0.f));
  EXPECT_EQ(psy.mood, engine::Vec3(draws[0], draws[1], draws[2]));
  EXPECT_EQ(psy.emotion, engine::Vec3(draws[3], draws[4], draws[5]));
}
