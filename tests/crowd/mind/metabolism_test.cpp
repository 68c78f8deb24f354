/*
 * Follows a citizen's metabolism from its genome to its starting levels and through the steps that
 * age it, digest its chemicals and drain its energy. Citizens live in a small engine world: the
 * DNA component gets a hand-made genome, which Metabolism then reads in initialize(). Starting
 * amounts are random, so those cases check ranges over many citizens, while the step cases set
 * levels by hand or compare before and after. The day flag depends on the engine's global clock,
 * which is why set-up resets it.
 */
#include "crowd/mind/metabolism.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "crowd/mind/dna.h"
#include "platform/engine.h"

using namespace Crowd;
using engine::Random;

namespace {

class MetabolismTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Time::reset();
    Random::seed(5);
  }
  // A citizen whose genome is `genes`, initialised like a new citizen.
  Metabolism* citizen(const GeneArray& genes) {
    engine::GameObject* go = world.createObject("citizen");
    DNA* dna = go->addComponent<DNA>();
    *dna->dna = genes;
    Metabolism* m = go->addComponent<Metabolism>();
    // The genes must already be in the DNA component, because the chemicals, thresholds and
    // starting levels follow from them.
    m->initialize(dna->dna);
    return m;
  }
  static GeneArray withGenes(std::initializer_list<std::pair<int, int>> set) {
    GeneArray g(42, 0);
    for (auto [i, v] : set) g[i] = v;
    return g;
  }
  engine::World world;
};

}  // namespace

TEST_F(MetabolismTest, ChemistryGenesChooseTheChemicalsCarried) {
  struct Case {
    int g10, g11, g12;
    bool carries[3];
  };
  const Case cases[] = {
      {0, 0, 0, {false, false, true}},  // everyone carries at least chemical 2
      {0, 1, 0, {false, true, false}}, {1, 0, 0, {true, false, false}}, {1, 1, 0, {true, true, false}},
      {0, 0, 1, {false, false, true}}, {1, 1, 1, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.g10 << c.g11 << c.g12);
    for (int rep = 0; rep < 50; ++rep) {
      const Metabolism* m = citizen(withGenes({{10, c.g10}, {11, c.g11}, {12, c.g12}}));
      for (int k = 0; k < 3; ++k) {
        const float amount = m->chemicals[k];
        if (!c.carries[k]) {
          // -1 marks a chemical the citizen does not carry. A carried one may start at 0, so the
          // two values must be kept apart.
          EXPECT_EQ(amount, -1.f);
          continue;
        }
        EXPECT_GE(amount, 0.f);
        EXPECT_LE(amount, 199.f);
        EXPECT_EQ(amount, static_cast<float>(static_cast<int>(amount)));
      }
    }
  }
}

TEST_F(MetabolismTest, ThresholdsAndStartingLevelsFollowTheGenome) {
  struct Case {
    int tolerance;  // genes 40-41
    int need;       // genes 13-14
    float hunger, lonely;
  };
  // Both values are two-bit numbers with the low bit in the lower gene, and both thresholds are 15
  // * (value + 1): tolerance 2 means gene 40 = 0 and gene 41 = 1, and gives 45.
  const Case cases[] = {{0, 0, 15.f, 15.f}, {3, 1, 60.f, 30.f}, {1, 2, 30.f, 45.f}, {2, 3, 45.f, 60.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tolerance " << c.tolerance << " need " << c.need);
    float lowE = 1e9f, highE = -1e9f;
    for (int rep = 0; rep < 400; ++rep) {
      Metabolism* m = citizen(
          withGenes({{40, c.tolerance & 1}, {41, c.tolerance >> 1}, {13, c.need & 1}, {14, c.need >> 1}}));
      EXPECT_EQ(m->gajoFomeEnergyThereshold, c.hunger);
      EXPECT_EQ(m->connectednessLevelForSuccessThreshold, c.lonely);
      EXPECT_GE(m->connectedness, 0.8f * c.lonely - 1e-4f);
      EXPECT_LE(m->connectedness, 0.8f * c.lonely + 50.f + 1e-4f);
      const float initial = m->energy;
      m->energize();  // the same draw as the starting level
      for (float e : {initial, m->energy}) lowE = std::min(lowE, e), highE = std::max(highE, e);
    }
    // Tolerance 0: energy between 12 and 62; tolerance 3: between 48 and 98.
    EXPECT_GE(lowE, 0.8f * c.hunger - 1e-4f);
    EXPECT_LE(highE, 0.8f * c.hunger + 50.f + 1e-4f);
    // With 800 draws per case (400 citizens, two draws each), some should land within 2 of either
    // end of the 50-wide range, so a narrower range would fail here.
    EXPECT_LT(lowE, 0.8f * c.hunger + 2.f);
    EXPECT_GT(highE, 0.8f * c.hunger + 48.f);
  }
}

TEST_F(MetabolismTest, DigestionTakesAPortionOfEachChemical) {
  struct Case {
    float before[3];
    float after[3];
    float gain;
  };
  // A chemical above 0 loses a full 5.151 even when it holds less, and a result below 0 pays
  // nothing. So 10 drops to 4.849 and yields 5.151, while 3 drops to -2.151 and yields 0.
  const Case cases[] = {
      {{3.f, -1.f, -1.f}, {-2.151f, -1.f, -1.f}, 0.f},  // the last portion yields nothing
      {{10.f, -1.f, -1.f}, {4.849f, -1.f, -1.f}, 5.151f},
      {{10.f, 20.f, -1.f}, {4.849f, 14.849f, -1.f}, 10.302f},
      {{10.f, 20.f, 30.f}, {4.849f, 14.849f, 24.849f}, 15.453f},
      {{0.f, -1.f, 5.f}, {0.f, -1.f, -0.151f}, 0.f},  // 0 and -1 are not touched
  };
  Metabolism* m = citizen(GeneArray(42, 0));
  for (const Case& c : cases) {
    std::copy(std::begin(c.before), std::end(c.before), m->chemicals.begin());
    EXPECT_NEAR(m->convertEnergy(), c.gain, 1e-4f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m->chemicals[k], c.after[k], 1e-4f) << "chemical " << k;
  }
}

TEST_F(MetabolismTest, DigestsEveryEleventhStepWhileEnergyIsBelow100) {
  Metabolism* m = citizen(GeneArray(42, 0));
  m->chemicals = {100.f, -1.f, -1.f};
  m->energy = 50.f;
  // At game time 0 with sleep cycle 0 the day flag flips at every step, so
  // take the steps at minute 5, where it holds.
  world.frame(300.f);
  ASSERT_TRUE(m->isDay());
  const float decay = 0.1f * 5.151f;
  for (int step = 1; step <= 22; ++step) {
    const float before = m->energy;
    m->performMetabolicFunctions();
    // A countdown from 10 that loses one per step passes below 0 on the 11th; digesting restarts
    // it at 10, hence step 22.
    const bool digests = step == 11 || step == 22;
    EXPECT_NEAR(m->energy - before, -decay + (digests ? 5.151f : 0.f), 1e-4f) << "step " << step;
  }

  // At 100 or more the countdown runs out without digesting; the first step
  // below 100 digests, and a digestion that yields nothing still restarts it.
  m->energy = 200.f;
  // 30 steps cost about 15.5, so energy stays above 184 and does not reach the limit of 100; the
  // chemical still shows just the two earlier digestions.
  for (int step = 0; step < 30; ++step) m->performMetabolicFunctions();
  EXPECT_LT(m->digestionTime, 0.f);
  EXPECT_NEAR(m->chemicals[0], 100.f - 2 * 5.151f, 1e-3f);
  m->energy = 99.f;
  m->chemicals = {3.f, -1.f, -1.f};
  m->performMetabolicFunctions();
  EXPECT_EQ(m->digestionTime, 10.f);
  EXPECT_NEAR(m->energy, 99.f - decay, 1e-4f);
  EXPECT_NEAR(m->chemicals[0], 3.f - 5.151f, 1e-4f);
}

TEST_F(MetabolismTest, DayFlagFlipsAtEveryStepOfTheRoundedMinute) {
  struct Case {
    int sleepCycle;  // cycle durations 0, 1 and 2 whatever the draw
    float time;      // seconds of game time
    bool flips;
  };
  const Case cases[] = {
      {0, 0.f, true},    {0, 30.f, true},                     // 0.5 rounds to 0
      {0, 31.f, false},  {1, 60.f, true},  {1, 90.f, false},  // 1.5 rounds to 2
      {2, 90.f, true},   {2, 150.f, true},                    // 2.5 rounds to 2
      {2, 151.f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cycle " << c.sleepCycle << " at " << c.time << " s");
    // The cases run in time order on one world.
    if (c.time > engine::Time::time()) world.frame(c.time - static_cast<float>(engine::Time::time()));
    ASSERT_EQ(engine::Time::time(), c.time);
    Metabolism* m = citizen(withGenes({{19, c.sleepCycle & 1}, {20, c.sleepCycle >> 1}}));
    ASSERT_EQ(m->dayNightCycleDuration(), c.sleepCycle);
    ASSERT_TRUE(m->isDay());
    const float before = m->energy;
    // The first step already pays the price of the new flag, so the flip comes before the drain:
    // 0.1151 at night against 0.5151 by day. Two steps are too few to reach a digestion, which
    // would blur the difference.
    m->performMetabolicFunctions();
    EXPECT_EQ(m->isDay(), !c.flips);
    EXPECT_NEAR(before - m->energy, c.flips ? 0.1151f : 0.5151f, 1e-5f);
    m->performMetabolicFunctions();
    // Cases that do not flip pass this check whatever the flag; for the others the second step
    // must have turned night back into day.
    EXPECT_TRUE(m->isDay() || !c.flips) << "flips again at the next step of that minute";
  }
}

TEST_F(MetabolismTest, AgesByTheGenomesAgingFactor) {
  Metabolism* m = citizen(GeneArray(42, 0));
  DNA* dna = m->gameObject().getComponent<DNA>();
  ASSERT_EQ(m->blueprint.get(), dna);
  // Set after initialize(), so the steps must read the factor from the DNA component as they run:
  // two steps at 0.3 make 0.6.
  dna->agingFactor = 0.3f;
  m->performMetabolicFunctions();
  m->performMetabolicFunctions();
  EXPECT_NEAR(m->age, 0.6f, 1e-6f);
  m->die();
  m->performMetabolicFunctions();  // without a blueprint it no longer ages
  EXPECT_NEAR(m->age, 0.6f, 1e-6f);
}
