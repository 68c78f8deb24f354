/*
 * Checks the genome from its bits up: turning 0/1 genes into numbers, drawing and mutating them,
 * and who holds the array. Expected genes come from replaying the random sequence under a fixed
 * seed, so a gene drawn out of order or an added draw shows up. The array sits behind a shared
 * pointer: an heir mutates the very array of its predecessor, while a cloned template gets a copy.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "crowd/mind/dna.h"
#include "crowd/mind/utils.h"
#include "platform/engine.h"

using namespace Crowd;
using engine::Random;

namespace {

class GenomeTest : public ::testing::Test {
 protected:
  engine::World world;
  DNA* newDna() { return world.createObject("citizen")->addComponent<DNA>(); }
};

// Draws n values, then seeds again so that the code under test receives the same sequence from its
// start. Nothing else may draw from Random in between.
std::vector<float> replayDraws(std::uint64_t seed, int n) {
  Random::seed(seed);
  std::vector<float> draws;
  for (int i = 0; i < n; ++i) draws.push_back(Random::value());
  Random::seed(seed);
  return draws;
}

}  // namespace

// Index 0 is the lowest bit: {2, 1, -1, 1} counts the ones at 1 and 3, so 2 + 8 = 10. Thirty-one
// ones already make 2^31 - 1 = INT_MAX, the limit for longer arrays.
TEST(Utils, ConvertFromBinaryValue) {
  const std::vector<int> empty, five{1, 0, 1}, otherValues{2, 1, -1, 1}, ones31(31, 1), ones42(42, 1);
  EXPECT_EQ(Utils::convertFromBinaryValue(nullptr), -1);
  EXPECT_EQ(Utils::convertFromBinaryValue(&empty), 0);
  EXPECT_EQ(Utils::convertFromBinaryValue(&five), 5);
  EXPECT_EQ(Utils::convertFromBinaryValue(&otherValues), 10);  // only exact 1s count
  EXPECT_EQ(Utils::convertFromBinaryValue(&ones31), INT_MAX);
  EXPECT_EQ(Utils::convertFromBinaryValue(&ones42), INT_MAX);  // saturates instead of overflowing
}

TEST(Utils, ArrayCompare) {
  const std::vector<int> a{1, 0, 2}, same{1, 0, 2}, longer{1, 0, 2, 0}, differs{1, 1, 2};
  EXPECT_TRUE(Utils::arrayCompare(&a, &same));
  EXPECT_FALSE(Utils::arrayCompare(&a, &longer));
  EXPECT_FALSE(Utils::arrayCompare(&a, &differs));
  EXPECT_FALSE(Utils::arrayCompare(&a, nullptr));
}

TEST_F(GenomeTest, DecodesTheLayout) {
  struct Case {
    const char* name;
    GeneArray genes;
    int sleep, connectedness, tolerance, p, a, d;
  };
  // Fields are read lowest bit first: sleep cycle from gene 19, P from 22, A from 28, D from 34
  // and tolerance from 40. So gene 29 adds 2 to A and gene 39 adds 32 to D.
  GeneArray example(42, 0);
  example[19] = 1, example[21] = 1;               // 1, 0, 1: sleep cycle 5
  for (int i = 22; i <= 27; ++i) example[i] = 1;  // P = 63
  example[29] = 1;                                // A = 2
  example[39] = 1;                                // D = 32
  example[13] = 0, example[14] = 1;               // connectedness 2
  example[40] = 1;                                // tolerance 1
  const Case cases[] = {
      {"all zeros", GeneArray(42, 0), 0, 0, 0, 0, 0, 0},
      {"all ones", GeneArray(42, 1), 7, 3, 3, 63, 63, 63},
      {"values other than 0 or 1 count as 0", GeneArray(42, 2), 0, 0, 0, 0, 0, 0},
      {"worked example", example, 5, 2, 1, 63, 2, 32},
  };
  DNA* dna = newDna();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *dna->dna = c.genes;
    EXPECT_EQ(dna->getSleepCycle(), c.sleep);
    EXPECT_EQ(dna->getConnectedness(), c.connectedness);
    EXPECT_EQ(dna->getEnergyTolerance(), c.tolerance);
    EXPECT_EQ(dna->getP(), c.p);
    EXPECT_EQ(dna->getA(), c.a);
    EXPECT_EQ(dna->getD(), c.d);
    // 63 is the largest value six genes can hold, so each part lies between 0 and 1.
    const engine::Vec3 personality = dna->getPersonality();
    EXPECT_FLOAT_EQ(personality.x, c.p / 63.f);
    EXPECT_FLOAT_EQ(personality.y, c.a / 63.f);
    EXPECT_FLOAT_EQ(personality.z, c.d / 63.f);
  }
}

// Both limits are strict: a draw of exactly 0.5 gives 0, and exactly 0.1 does not mutate. A
// mutation turns 0 into 1 and other values into 0, while an unmutated stray 2 is left alone.
TEST(Genome, DrawThresholds) {
  EXPECT_EQ(DNA::alleleFromDraw(0.5f), 0);
  EXPECT_EQ(DNA::alleleFromDraw(0.50001f), 1);
  EXPECT_EQ(DNA::alleleFromDraw(0.f), 0);
  EXPECT_EQ(DNA::alleleFromDraw(1.f), 1);

  struct Case {
    int gene;
    float draw;
    int after;
  };
  const Case cases[] = {{0, 0.0999f, 1}, {1, 0.0999f, 0}, {2, 0.f, 0}, {-3, 0.05f, 0},
                        {0, 0.1f, 0},    {1, 0.1f, 1},    {2, 0.5f, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(DNA::mutatedGene(c.gene, c.draw), c.after) << "gene " << c.gene << " draw " << c.draw;
}

TEST_F(GenomeTest, FreshGenomeDrawsEveryGeneInIndexOrder) {
  for (std::uint64_t seed : {1u, 7u, 42u}) {
    // One draw more than there are genes: the 43rd must be the next value after initializeGType(),
    // which shows that no draw was skipped or added.
    const std::vector<float> draws = replayDraws(seed, 43);
    DNA* dna = newDna();
    dna->initializeGType(nullptr);
    EXPECT_EQ(Random::value(), draws[42]) << "one draw per gene";
    ASSERT_EQ(dna->dna->size(), 42u);
    for (int i = 0; i < 42; ++i) EXPECT_EQ((*dna->dna)[i], draws[i] > 0.5f ? 1 : 0) << "gene " << i;
    const GeneArray& g = *dna->dna;
    // Genes 0 and 1 form a two-bit number, so the factor runs from 0 to 0.3 in steps of 0.1.
    EXPECT_FLOAT_EQ(dna->agingFactor, (g[0] + 2 * g[1]) * 0.1f);
    EXPECT_FLOAT_EQ(dna->introspectionFactor, (g[2] + 2 * g[3]) * 0.1f);
  }
}

TEST_F(GenomeTest, InheritanceMutatesTheSharedArraySeenByEveryHolder) {
  GeneArray start(42, 1);
  start[5] = 2;  // a stray value becomes 0 when it flips
  for (std::uint64_t seed : {3u, 11u, 99u}) {
    DNA* removed = newDna();
    *removed->dna = start;
    const SharedGenes memoryEntry = removed->dna;  // a relationship memory's copy of the reference
    const SharedGenes snapshot = removed->dna;

    const std::vector<float> draws = replayDraws(seed, 43);
    DNA* replacement = newDna();
    replacement->initializeGType(removed->dna);
    EXPECT_EQ(Random::value(), draws[42]) << "one draw per gene";

    GeneArray expected = start;
    for (int i = 0; i < 42; ++i)
      if (draws[i] < 0.1f) expected[i] = expected[i] == 0 ? 1 : 0;
    EXPECT_EQ(replacement->dna.get(), memoryEntry.get());
    EXPECT_EQ(*memoryEntry, expected);
    EXPECT_EQ(*snapshot, expected);
    EXPECT_EQ(*removed->dna, expected);
    EXPECT_FLOAT_EQ(replacement->agingFactor, (expected[0] + 2 * expected[1]) * 0.1f);

    // The getters decode the live genes; the aging factor stays as decoded.
    const float aging = replacement->agingFactor;
    (*snapshot)[19] = 1, (*snapshot)[20] = 0, (*snapshot)[21] = 1;
    (*snapshot)[0] = 1 - (*snapshot)[0];
    EXPECT_EQ(replacement->getSleepCycle(), 5);
    EXPECT_EQ(removed->getSleepCycle(), 5);
    // Gene 0 was flipped above, so decoding again would have moved the factor by 0.1.
    EXPECT_FLOAT_EQ(replacement->agingFactor, aging);

    // die() lets go of this holder's reference alone; the array lives on while others hold it, so
    // the replacement still decodes 5.
    removed->die();
    EXPECT_EQ(removed->dna, nullptr);
    EXPECT_EQ(removed->getSleepCycle(), 0);  // a released genome reads as zeros
    EXPECT_EQ(replacement->getSleepCycle(), 5);
  }
}

TEST_F(GenomeTest, CloningATemplateGivesTheCloneItsOwnGenes) {
  engine::GameObject* prototype = world.createTemplate("prototype");
  DNA* original = prototype->addComponent<DNA>();
  (*original->dna)[19] = 1;
  DNA* clone = world.instantiate(*prototype)->getComponent<DNA>();
  ASSERT_NE(clone, nullptr);
  // Different arrays with equal content: if they were shared, a mutation in one clone would reach
  // the template.
  EXPECT_NE(clone->dna.get(), original->dna.get());
  EXPECT_EQ(*clone->dna, *original->dna);
}
